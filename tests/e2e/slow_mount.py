"""A file system holding one file, slow.txt, whose every opening waits until it is let go, as on a slow
or hung network mount. Run by the system's Python, which has the FUSE bindings.

    slow_mount.py FOLDER    mounts on FOLDER and prints "mounted", then "opening" as each opening
                            starts to wait; a line on standard input lets the waiting openings go
                            on, and so does the end of it; ends when unmounted
"""

import errno
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

CONTENT = b"slow file\n"


class SlowFiles(Operations):
    def __init__(self):
        self.let_go = threading.Event()
        self.started = time.time()

    def init(self, path):
        print("mounted", flush=True)

    def getattr(self, path, fh=None):
        facts = {"st_uid": 0, "st_gid": 0, "st_atime": self.started, "st_mtime": self.started,
                 "st_ctime": self.started}
        if path == "/":
            return dict(facts, st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path == "/slow.txt":
            return dict(facts, st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(CONTENT))
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "slow.txt"]

    def open(self, path, flags):
        print("opening", flush=True)
        self.let_go.wait()
        return 0

    def read(self, path, size, offset, fh):
        return CONTENT[offset:offset + size]


def main(folder):
    files = SlowFiles()

    def wait_for_input():
        sys.stdin.readline()
        files.let_go.set()

    threading.Thread(target=wait_for_input, daemon=True).start()
    FUSE(files, folder, foreground=True, nothreads=False)


if __name__ == "__main__":
    main(sys.argv[1])
