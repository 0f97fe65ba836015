"""The user's files and pages at outside addresses: the local-file scheme answers the application's
pages only, and off the event loop; nothing a page offers is downloaded; a dropped address on another
host hands no local file over."""

import ctypes
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from builtin_calls import call
from harness import SYSTEM_PYTHON, LoopbackSite, wait_until
from test_services import DRAG_SOURCE, IMAGE_LOADS, LISTEN_FILE_DRAGS, PICKED_TEXT, FileTestCase

SLOW_MOUNT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_mount.py")

# What an outside document tries with the user's files; each try reports how it ended. Each asks for
# an address of its own, so that the engine makes one request for each.
TRIES = """
const address = %s;
const report = (kind, value) => fetch('/report', {method: 'POST', body: JSON.stringify({kind, value})});
const image = new Image();
image.onload = () => report('image', 'loaded');
image.onerror = () => report('image', 'refused');
image.src = address + 'picked.svg?image';
const script = document.createElement('script');
script.onload = () => report('script', 'loaded');
script.onerror = () => report('script', 'refused');
script.src = address + 'run.js?script';
document.documentElement.append(script);
fetch(address + 'picked.svg?no-cors', {mode: 'no-cors'}).then(() => report('no-cors fetch', 'answered'),
                                                      () => report('no-cors fetch', 'refused'));
fetch(address + 'picked.svg?cors').then(() => report('fetch', 'answered'), () => report('fetch', 'refused'));
"""

# Saves a blob of its own under names a download would take in the user's folders, then goes on to
# /after, which the site counts.
DOWNLOADS = """
const blob = URL.createObjectURL(new Blob(['from the outside page'], {type: 'text/plain'}));
for (const name of ['important.txt', '../escape.txt', '.profile']) {
  const link = document.createElement('a');
  link.href = blob;
  link.download = name;
  document.body.append(link);
  link.click();
}
setTimeout(() => { location.href = '/after'; }, 200);
"""

DOWNLOAD_NAMES = ("important.txt", "escape.txt", ".profile", "profile")


class Site(LoopbackSite):
    """The outside pages' server, with a page at /after that the download test's pages go on to."""

    def __init__(self):
        super().__init__({"/after": "<!doctype html><p>after</p>"})

    @property
    def after(self):
        return self.requests["/after"]

    def script_page(self, path, script):
        self.pages[path] = f"<!doctype html><body><script>{script}</script>"
        return self.address + path

    def outcomes(self):
        return {report["kind"]: report["value"] for report in self.reports}


class FileOpens:
    """Counts the openings of one file, through inotify. Its reads are watched too: inotify takes two
    openings in a row for one, while each opening that serves the file reads its head next."""

    IN_ACCESS = 0x1
    IN_OPEN = 0x20

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, path.encode(), self.IN_OPEN | self.IN_ACCESS) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.count = 0

    def opened(self):
        try:
            events = os.read(self.fd, 65536)
        except BlockingIOError:
            events = b""
        while events:
            _, mask, _, length = struct.unpack_from("iIII", events)
            self.count += bool(mask & self.IN_OPEN)
            events = events[16 + length:]
        return self.count

    def close(self):
        os.close(self.fd)


class SiteTestCase(FileTestCase):
    """The application's page with files of the user's, and an outside site beside it."""

    def setUp(self):
        super().setUp()
        self.site = Site()
        self.addCleanup(self.site.close)

    def drop_paths(self, *paths):
        """Drops what the drag source offers for `paths` and answers the drop's event."""
        self.assertIs(self.page.execute_async(LISTEN_FILE_DRAGS), True)
        source = subprocess.Popen([SYSTEM_PYTHON, DRAG_SOURCE, *paths], env=self.display.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        window = wait_until(lambda: self.display.windows_named("Drag source"), what="the drag source")[0]
        self.drag(self.display.window_position(window), self.display.window_position(self.window))
        return wait_until(lambda: [payload for event, payload in self.page.execute("return window.__drags")
                                   if event == "kestrova://file-drop"], what="the drop")[0]

    def dropped_folder(self):
        """A folder of the user's, dropped on the main window: an image and a script in it."""
        folder = tempfile.mkdtemp(prefix="kestrova-dropped-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "picked.svg"), "w") as file:
            file.write(PICKED_TEXT)
        with open(os.path.join(folder, "run.js"), "w") as file:
            file.write("fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'ran', value: true})});")
        self.assertEqual(self.drop_paths(folder), [folder])
        return folder

    def folder_address(self, folder):
        return self.page.execute("return window.__KESTROVA__.convertFileSrc(arguments[0])", folder + "/")

    def open_second_window(self, address):
        second = {"label": "second", "url": address, "title": "Outside", "width": 500, "height": 400}
        self.assertEqual(call(self.page, "Window", {"cmd": "createWebview", "data": second}), {"value": None})



class LocalFiles(SiteTestCase):
    def test_an_outside_page_in_a_second_window_gets_no_dropped_file(self):
        folder = self.dropped_folder()
        address = self.folder_address(folder)
        # The application's own page gets it.
        self.assertEqual(self.page.execute_async(IMAGE_LOADS, address + "picked.svg"), {"width": 40})

        self.open_second_window(self.site.script_page("/tries.html", TRIES % json.dumps(address)))
        outcomes = wait_until(lambda: len(self.site.outcomes()) >= 4 and self.site.outcomes(),
                              what="the outside page's tries")
        # The script's own report would have come before its load event.
        self.assertEqual(outcomes, {"image": "refused", "script": "refused", "no-cors fetch": "answered",
                                    "fetch": "refused"})

    def test_an_outside_frame_in_the_app_page_that_names_itself_opens_no_file(self):
        folder = self.dropped_folder()
        address = self.folder_address(folder)
        opens = FileOpens(os.path.join(folder, "picked.svg"))
        self.addCleanup(opens.close)
        # Both fetches name the frame's document, so both are refused before the file is looked up.
        frame = self.site.script_page("/frame.html", TRIES % json.dumps(address))
        self.page.execute("const frame = document.createElement('iframe'); frame.src = arguments[0];"
                          "document.body.append(frame);", frame)
        wait_until(lambda: {"no-cors fetch", "fetch"} <= set(self.site.outcomes()), what="the frame's fetches")
        self.assertEqual(self.site.outcomes()["fetch"], "refused")
        # Its image names no document, so the engine cannot tell it from the page's own: that one
        # opened the file once.
        wait_until(lambda: "image" in self.site.outcomes(), what="the frame's image")
        self.assertEqual(opens.opened(), 1)
        # And the page's own opens it again, after all the frame's tries.
        self.assertEqual(self.page.execute_async(IMAGE_LOADS, address + "picked.svg"), {"width": 40})
        self.assertEqual(opens.opened(), 2)

    def test_a_slow_mount_holds_up_no_window(self):
        if not os.path.exists("/dev/fuse") or not shutil.which("fusermount"):
            self.skipTest("no FUSE here")
        folder = tempfile.mkdtemp(prefix="kestrova-mount-")
        self.addCleanup(shutil.rmtree, folder, True)
        mount = subprocess.Popen([SYSTEM_PYTHON, SLOW_MOUNT, folder], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(mount.stdout.close)
        self.addCleanup(mount.wait, 10)
        self.addCleanup(subprocess.run, ["fusermount", "-u", "-z", folder], check=False)
        said = []
        threading.Thread(target=lambda: said.extend(line.strip() for line in mount.stdout), daemon=True).start()
        wait_until(lambda: "mounted" in said or mount.poll() is not None, what="the mount")
        if "mounted" not in said:
            self.skipTest("FUSE refused the mount here")

        def let_go():
            if not mount.stdin.closed:
                mount.stdin.write("\n")
                mount.stdin.close()
        # Held up, the loop could not even answer the test's driver: the mount lets go on its own.
        timer = threading.Timer(10, let_go)
        self.addCleanup(timer.cancel)
        self.addCleanup(let_go)

        self.assertEqual(self.drop_paths(folder), [folder])
        slow = self.page.execute("return window.__KESTROVA__.convertFileSrc(arguments[0])",
                                 os.path.join(folder, "slow.txt"))
        timer.start()
        started = time.monotonic()
        self.page.execute("window.__slow = null; fetch(arguments[0]).then(answer => answer.text())"
                          ".then(text => { window.__slow = text; });", slow)
        wait_until(lambda: "opening" in said, what="the file's opening to wait")
        self.assertEqual(call(self.page, "Window", {"cmd": "manage", "data": {"cmd": {"type": "title"}}}),
                         {"value": "Kestrova"})
        self.assertLess(time.monotonic() - started, 3)
        self.assertIsNone(self.page.execute("return window.__slow"))
        let_go()
        self.assertEqual(wait_until(lambda: self.page.execute("return window.__slow"), what="the slow file"),
                         "slow file\n")

    def test_a_dropped_address_on_another_host_hands_no_local_file_over(self):
        local, _ = self.user_folder()
        hosted = "/etc/hostname"
        dropped = self.drop_paths(f"file://fileserver.example.com{hosted}", f"file://LOCALHOST{local}",
                                  f"file://localhost.example.com{hosted}")
        self.assertEqual(dropped, [local])
        self.assertEqual(self.read(local), {"value": PICKED_TEXT})
        self.assertEqual(self.read(hosted), {"error": f"path not allowed on the configured scope: {hosted}"})


class Downloads(SiteTestCase):
    def open_page(self, env=None, args=()):
        # The program's home is the test's, where an engine left to its defaults saves downloads.
        return super().open_page(dict(env or {}, HOME=self.home), args)

    def test_nothing_a_page_offers_is_downloaded(self):
        for where in ("second window", "frame in the app page"):
            with self.subTest(where=where):
                after = self.site.after
                page = self.site.script_page(f"/downloads-{len(self.site.pages)}.html", DOWNLOADS)
                if where == "second window":
                    self.open_second_window(page)
                else:
                    self.page.execute("const frame = document.createElement('iframe'); frame.src = arguments[0];"
                                      "document.body.append(frame);", page)
                wait_until(lambda: self.site.after > after, what="the page to go on after its downloads")
                time.sleep(1)
                written = [os.path.join(root, name) for root, _, names in os.walk(self.home)
                           for name in names if name in DOWNLOAD_NAMES]
                self.assertEqual(written, [])
        # Stopped as they start, they leave nothing on standard error either.
        self.assertEqual(self.page.stderr(), "")


if __name__ == "__main__":
    unittest.main()
