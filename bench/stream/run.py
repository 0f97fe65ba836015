"""Page calls while a large local file streams into the page: the program against the bare engine.

    python3 bench/stream/run.py BARE_PROGRAM [--rounds N] [--megabytes M]

The program serves the file over its local-file scheme, once the file has been dropped on its window
(by the e2e tests' drag source); the bare program (bench/roundtrip, --serve-file) serves it the same way
from its own scheme and answers its calls through the message's reply. Both are started by
WebKitWebDriver, and the page times every call: for a second with nothing else going on, then for as
long as the file streams in, its body read as it comes ("read") or taken whole ("whole")."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "e2e")
sys.path.insert(0, E2E)

from harness import SYSTEM_PYTHON, Display, Session, wait_until  # noqa: E402
from test_services import FileTestCase  # noqa: E402

MEASURE = open(os.path.join(HERE, "measure.js")).read()
LOOP = MEASURE + """
const done = arguments[arguments.length - 1];
measureCallsDuringStream(%s, arguments[0], 1000, arguments[1]).then(done);
"""
BARE_CALL = "window.__bareCall"
PROGRAM_CALL = "() => window.__KESTROVA_INVOKE__('restore_from_tray')"
DRAG_SOURCE = os.path.join(E2E, "drag_source.py")

DROPPED = """
const done = arguments[0];
const handler = window.__KESTROVA__.transformCallback(() => { window.__dropped = true; });
window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Event',
                            message: {cmd: 'listen', event: 'kestrova://file-drop', windowLabel: null, handler}})
  .then(() => done(true));
"""


class Dropper:
    """Drops a file on the program's window as the e2e tests do."""

    drag = FileTestCase.drag

    def __init__(self, display):
        self.display = display

    def drop(self, session, path):
        session.execute_async(DROPPED)
        window = wait_until(lambda: [w for w in self.display.windows_named("Kestrova")], what="the window")[0]
        source = subprocess.Popen([SYSTEM_PYTHON, DRAG_SOURCE, path], env=self.display.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = wait_until(lambda: self.display.windows_named("Drag source"), what="the drag source")[0]
            self.drag(self.display.window_position(found), self.display.window_position(window))
            wait_until(lambda: session.execute("return window.__dropped === true"), what="the drop")
        finally:
            source.kill()
            source.wait()


def main_thread_ms(pid):
    """The processor time the process's main thread has taken, in ms."""
    with open(f"/proc/{pid}/task/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def web_process(pid):
    for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split():
        with open(f"/proc/{child}/comm") as file:
            if file.read().strip() == "WebKitWebProces":
                return int(child)
    raise LookupError("no web process")


def timed(session, call, address, whole):
    """One measurement, with the processor time that the main threads of the native process and of
    its web process took meanwhile."""
    native = session.program_pid()
    web = web_process(native)
    before = main_thread_ms(native), main_thread_ms(web)
    result = session.execute_async(LOOP % call, address, whole, timeout=600)
    result.update(whole=whole, native_main_ms=main_thread_ms(native) - before[0],
                  web_main_ms=main_thread_ms(web) - before[1])
    return result


def measure_program(display, path, rounds):
    session = Session(display, tempfile.mkdtemp(prefix="kestrova-bench-"))
    try:
        session.wait_loaded()
        Dropper(display).drop(session, path)
        address = session.execute("return window.__KESTROVA__.convertFileSrc(arguments[0])", path)
        return [timed(session, PROGRAM_CALL, address, whole) for _ in range(rounds) for whole in (False, True)]
    finally:
        session.close()


def measure_bare(display, bare_program, path, rounds):
    session = Session(display, tempfile.mkdtemp(prefix="kestrova-bench-"), program=bare_program,
                      args=["--mode=registry-reply", f"--serve-file={path}"])
    try:
        session.wait_loaded()
        return [timed(session, BARE_CALL, "bare://localhost/file", whole)
                for _ in range(rounds) for whole in (False, True)]
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bare_program")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--megabytes", type=int, default=100)
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="kestrova-stream-")
    path = os.path.join(folder, "streamed.bin")
    with open(path, "wb") as file:
        file.write(os.urandom(options.megabytes << 20))
    with Display() as display:
        results = {"bare": measure_bare(display, options.bare_program, path, options.rounds),
                   "program": measure_program(display, path, options.rounds)}
    os.unlink(path)
    os.rmdir(folder)
    print(f"load average {os.getloadavg()[0]:.1f}")
    print(f"{'':15}{'stream ms':>10}{'calls':>7}{'median':>8}{'p99':>8}{'max ms':>8}   idle: calls, max ms;"
          " the native loop held up at most, ms; the longest call began at, ms;"
          " main threads' processor ms (native, web process)")
    for name, runs in results.items():
        for run in runs:
            during, idle = run["during"], run["idle"]
            label = f"{name}, {'whole' if run['whole'] else 'read'}"
            print(f"{label:15}{run['stream_ms']:10.0f}{during['calls']:7}{during['median_ms']:8.0f}"
                  f"{during['p99_ms']:8.0f}{during['max_ms']:8.0f}   {idle['calls']}, {idle['max_ms']:.0f};"
                  f" {run['loop_held_ms'] if run['loop_held_ms'] is not None else '-'}; {run['longest_at_ms']:.0f};"
                  f" {run['native_main_ms']:.0f}, {run['web_main_ms']:.0f}")
    print(json.dumps(results))


if __name__ == "__main__":
    main()
