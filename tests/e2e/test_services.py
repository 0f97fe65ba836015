"""The built-in services a page reaches through the bridge: ending and restarting the program, close
requests, and the file and address scopes with what a file dialog or a drop opens in them."""

import os
import re
import resource
import shutil
import subprocess
import tempfile
import time
import unittest

from builtin_calls import call
from harness import PROGRAM, SYSTEM_PYTHON, BridgeTestCase, wait_until

SEND = """
const [module, message] = arguments;
window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: module, message});
"""


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as file:
        return [part.decode() for part in file.read().split(b"\0")[:-1]]


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as file:
        return dict(part.decode(errors="replace").partition("=")[::2] for part in file.read().split(b"\0") if part)


def programs_of(folder):
    """The running programs started for the session whose folder is `folder`."""
    binary = os.path.realpath(PROGRAM)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") == binary and \
                    environment(int(entry)).get("KESTROVA_E2E_DIR") == folder:
                found.append(int(entry))
        except OSError:
            pass
    return found


class ProcessService(BridgeTestCase):
    def test_exit_ends_the_program_with_the_page_s_code(self):
        self.open_page()
        # The program ends inside the script, so the driver has no answer to give.
        self.page.try_execute(SEND, "Process", {"cmd": "exit", "exitCode": 3})
        self.assertEqual(self.page.exit_code(), 3)
        wait_until(lambda: self.display.windows_named("Kestrova") == [], what="the window to go")

    def test_relaunch_starts_the_program_again_with_the_same_arguments(self):
        arguments = ["--probe", "ünïcode argument", "", "two words"]
        self.open_page(args=arguments)
        first = cmdline(self.pid)
        self.assertEqual(first[-len(arguments):], arguments)

        self.page.try_execute(SEND, "Process", {"cmd": "relaunch"})
        self.assertEqual(self.page.exit_code(), 0)
        [again] = wait_until(lambda: [pid for pid in programs_of(self.page.folder) if pid != self.pid],
                             what="the new instance")
        self.addCleanup(lambda: os.path.exists(f"/proc/{again}") and os.kill(again, 9))
        self.assertEqual(cmdline(again)[1:], first[1:])
        wait_until(lambda: self.display.windows_named("Kestrova"), what="the new instance's window")


def create_webview(data):
    return {"cmd": "createWebview", "data": data}


MISSING_EXIT_CODE = "invalid args `exitCode` for command `exit`: command exit missing required key exitCode"
DATA_REFUSED = "invalid window url: data: addresses are not supported"
DATA_PAGE = "text/html,<title>Data page</title><p>data</p>"
LETTER_LABELS = ("über", "Été", "日本", "\u0663")


class PageArguments(BridgeTestCase):
    def test_arguments_are_read_as_the_services_define_them(self):
        self.open_page()
        cases = [
            ("Process", {"cmd": "exit"}, {"error": MISSING_EXIT_CODE}),
            ("Process", {"cmd": "exit", "exitCode": None}, {"error": MISSING_EXIT_CODE}),
            ("Process", {"cmd": "exit", "code": 3}, {"error": MISSING_EXIT_CODE}),
            ("Process", {"cmd": "exit", "exitCode": "3"},
             {"error": 'invalid args `exitCode` for command `exit`: invalid type: string "3", expected i32'}),
            ("Process", {"cmd": "exit", "exitCode": 2 ** 31},
             {"error": "invalid args `exitCode` for command `exit`: invalid value: integer `2147483648`, "
                       "expected i32"}),
            ("Window", create_webview({}), {"error": "a window with label `main` already exists"}),
            ("Window", create_webview({"label": "sized", "width": "800"}),
             {"error": 'invalid args `data.width` for command `createWebview`: invalid type: string "800", '
                       'expected f64'}),
            ("Window", create_webview({"label": "upper", "url": "DATA:" + DATA_PAGE, "title": "Data page"}),
             {"error": DATA_REFUSED}),
            ("Window", create_webview({"label": "mixed", "url": "Data:" + DATA_PAGE, "title": "Data page"}),
             {"error": DATA_REFUSED}),
            ("Shell", {"cmd": "open", "path": "HTTPS://example.com/upper"}, {"value": None}),
            ("Shell", {"cmd": "open", "path": "FILE:///etc/hostname"},
             {"error": "refusing to open `FILE:///etc/hostname`: only http, https, mailto and tel addresses are "
                       "opened"}),
            ("Window", create_webview({"label": "a b", "title": "a b"}),
             {"error": "window labels may contain only letters, digits, `-`, `/`, `:` and `_`: `a b`"}),
        ] + [("Window", create_webview({"label": label, "title": label}), {"value": None})
             for label in LETTER_LABELS]
        for module, message, answer in cases:
            with self.subTest(module=module, message=message):
                self.assertEqual(call(self.page, module, message), answer)

        for label in LETTER_LABELS:
            wait_until(lambda: self.display.windows_named(label), what=f"the window {label!r}")
        self.display.wait_opened("HTTPS://example.com/upper")
        # Nothing refused above ended the program or opened a window.
        self.assertFalse(self.page.has_exited())
        self.assertEqual(self.display.all_windows_named("Data page") + self.display.all_windows_named("a b"), [])
        self.assertEqual(self.display.opened(), ["HTTPS://example.com/upper"])


LISTEN = """
const [event, done] = arguments;
window.__events = [];
const handler = window.__KESTROVA__.transformCallback(seen => window.__events.push(seen));
window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Event',
                           message: {cmd: 'listen', event, windowLabel: null, handler}})
  .then(value => done({value}), error => done({error}));
"""


class CloseRequests(BridgeTestCase):
    def test_a_page_that_listens_keeps_its_window_open(self):
        self.open_page()
        answer = self.page.execute_async(LISTEN, "kestrova://close-requested")
        self.assertNotIn("error", answer)
        for count in (1, 2):
            with self.subTest(request=count):
                self.display.close_window("Kestrova")
                wait_until(lambda: len(self.page.try_execute("return window.__events") or []) == count,
                           what="the close request")
                self.assertEqual(self.page.execute("return window.__events.map(seen => seen.event)"),
                                 ["kestrova://close-requested"] * count)
                self.assertEqual(self.display.map_state("Kestrova"), "IsViewable")
                self.assertFalse(self.page.has_exited())
        self.assertEqual(self.page.execute("return document.readyState"), "complete")


    def test_a_same_address_iframe_leaves_the_page_s_listener_in_place(self):
        self.open_page()
        self.page.execute("""
            const [event] = arguments;
            window.__events = [];
            const handler = window.__KESTROVA__.transformCallback(seen => {
              window.__events.push(seen.event);
              // The second request is the page's yes.
              if (window.__events.length === 2)
                window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Window',
                                            message: {cmd: 'manage', data: {cmd: {type: 'close'}}}});
            });
            window.__listened = window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Event',
                                                            message: {cmd: 'listen', event, handler}});""",
                          "kestrova://close-requested")
        self.page.execute_async("const [done] = arguments; window.__listened.then(() => {"
                                "const frame = document.createElement('iframe'); frame.src = location.href;"
                                "frame.onload = () => done(true); document.body.append(frame); });")
        # The frame's document has loaded and run what it runs; give its scripts their turn.
        time.sleep(1)
        self.display.close_window("Kestrova")
        wait_until(lambda: self.page.try_execute("return window.__events") == ["kestrova://close-requested"],
                   what="the page's listener to hear the close request")
        self.assertEqual(self.display.map_state("Kestrova"), "IsViewable")
        self.display.close_window("Kestrova")
        self.assertEqual(self.page.exit_code(), 0)


DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")

PICKED_TEXT = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">'
               '<rect width="40" height="30" fill="#2a6"/></svg>\n')

IMAGE_LOADS = """
const [address, done] = arguments;
const image = new Image();
image.onload = () => done({width: image.naturalWidth});
image.onerror = () => done({error: 'not loaded'});
image.src = address;
"""


class FileTestCase(BridgeTestCase):
    """A page with its window, files of the user's, and the ways a user hands them over."""

    def setUp(self):
        super().setUp()
        self.open_page()

    def user_folder(self):
        """A folder of the user's with a file in it and, beside it, a link to /etc."""
        folder = tempfile.mkdtemp(prefix="kestrova-picked-")
        self.addCleanup(shutil.rmtree, folder, True)
        picked = os.path.join(folder, "picked.svg")
        with open(picked, "w") as file:
            file.write(PICKED_TEXT)
        link = os.path.join(folder, "etc-link")
        os.symlink("/etc", link)
        return picked, link

    def read(self, path):
        return self.builtin("Fs", {"cmd": "readTextFile", "path": path})

    def drag(self, source, target, leave_to=None):
        """Drags from the drag source's button into the middle of the program's window, with real
        pointer events: past the drag threshold first, then across, then a rest before the release.
        With `leave_to`, a point outside the window, the drag goes on there and is released there."""
        x, y = source[0] + 40, source[1] + 40
        self.display.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.2)
        for step in range(1, 20):
            self.display.run("xdotool", "mousemove", str(x + step * 3), str(y + step * 3))
            time.sleep(0.03)
        start = (x + 57, y + 57)
        end = (target[0] + 600, target[1] + 400)
        for step in range(1, 11):
            self.display.run("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * step // 10),
                             str(start[1] + (end[1] - start[1]) * step // 10))
            time.sleep(0.05)
        time.sleep(0.3)
        if leave_to:
            for step in range(1, 11):
                self.display.run("xdotool", "mousemove", str(end[0] + (leave_to[0] - end[0]) * step // 10),
                                 str(end[1] + (leave_to[1] - end[1]) * step // 10))
                time.sleep(0.05)
            time.sleep(0.3)
        self.display.run("xdotool", "mouseup", "1")

    def start_drag_source(self, path):
        """The drag source offering `path`, and the place of its window."""
        source = subprocess.Popen([SYSTEM_PYTHON, DRAG_SOURCE, path], env=self.display.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        window = wait_until(lambda: self.display.windows_named("Drag source"), what="the drag source")[0]
        return self.display.window_position(window)

    def drop(self, path):
        self.drag(self.start_drag_source(path), self.display.window_position(self.window))

    def pick(self, path):
        """Types `path` into the program's open dialog and accepts it, as a user does."""
        self.display.wait_for_dialogs(self.pid, lambda found: [dialog for dialog in found
                                                               if dialog["role"] == "file chooser"],
                                      what="the file dialog")
        chooser = wait_until(lambda: [window for window in self.display.run(
            "xdotool", "search", "--onlyvisible", "--pid", str(self.pid), check=False).stdout.split()
            if int(window) != self.window], what="the dialog's window")[0]
        self.display.run("xdotool", "windowactivate", "--sync", chooser)
        self.display.run("xdotool", "key", "ctrl+l")
        self.display.wait_for_dialogs(self.pid, lambda found: any("" in dialog["entries"] for dialog in found),
                                      what="the location field")
        self.display.run("xdotool", "type", "--delay", "20", path)
        self.display.wait_for_dialogs(self.pid, lambda found: any(path in dialog["entries"] for dialog in found),
                                      what="the typed path")
        time.sleep(0.2)
        self.display.run("xdotool", "key", "Return")


class FilesAndAddresses(FileTestCase):
    def test_files_and_addresses_outside_the_scopes_are_refused(self):
        cases = (
            ("Fs", {"cmd": "readTextFile", "path": "/etc/hostname"},
             "path not allowed on the configured scope: /etc/hostname"),
            ("Fs", {"cmd": "readTextFile", "path": self.home},
             f"path not allowed on the configured scope: {self.home}"),
            ("Http", {"cmd": "httpRequest", "url": "https://example.com/api"},
             "url not allowed on the configured scope: https://example.com/api"),
            ("Http", {"cmd": "httpRequest", "url": "kestrova://localhost/"},
             "url not allowed on the configured scope: kestrova://localhost/"),
        )
        for module, message, rejection in cases:
            with self.subTest(module=module, message=message):
                self.assertEqual(self.builtin(module, message), {"error": rejection})

    def test_a_picked_file_becomes_readable_and_a_link_beside_it_does_not(self):
        picked, link = self.user_folder()
        address = self.page.execute("return window.__KESTROVA__.convertFileSrc(arguments[0])", picked)
        self.assertEqual(self.read(picked), {"error": f"path not allowed on the configured scope: {picked}"})
        self.assertEqual(self.page.execute_async(IMAGE_LOADS, address), {"error": "not loaded"})

        self.page.execute("""
            window.__picked = [];
            window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Dialog', message: {cmd: 'openDialog', options: {}}})
              .then(value => window.__picked.push({value}), error => window.__picked.push({error}));""")
        self.pick(picked)
        self.assertEqual(wait_until(lambda: self.page.execute("return window.__picked"), what="the answer"),
                         [{"value": picked}])

        self.assertEqual(self.read(picked), {"value": PICKED_TEXT})
        self.assertEqual(self.page.execute_async(IMAGE_LOADS, address), {"width": 40})
        beyond = os.path.join(link, "hostname")
        self.assertEqual(self.read(beyond), {"error": f"path not allowed on the configured scope: {beyond}"})

    def test_a_dropped_file_becomes_readable_and_a_link_beside_it_does_not(self):
        dropped, link = self.user_folder()
        self.assertEqual(self.read(dropped), {"error": f"path not allowed on the configured scope: {dropped}"})
        source = subprocess.Popen([SYSTEM_PYTHON, DRAG_SOURCE, dropped], env=self.display.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        source_window = wait_until(lambda: self.display.windows_named("Drag source"), what="the drag source")[0]
        self.drag(self.display.window_position(source_window), self.display.window_position(self.window))

        wait_until(lambda: "value" in self.read(dropped), what="the dropped file to be readable")
        self.assertEqual(self.read(dropped), {"value": PICKED_TEXT})
        beyond = os.path.join(link, "hostname")
        self.assertEqual(self.read(beyond), {"error": f"path not allowed on the configured scope: {beyond}"})


LISTEN_FILE_DRAGS = """
const done = arguments[0];
window.__drags = [];
const handler = window.__KESTROVA__.transformCallback(seen => window.__drags.push([seen.event, seen.payload]));
Promise.all(['kestrova://file-drop-hover', 'kestrova://file-drop-cancelled', 'kestrova://file-drop'].map(event =>
  window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Event',
                              message: {cmd: 'listen', event, windowLabel: null, handler}})))
  .then(() => done(true), error => done({error: String(error)}));
"""

# Reads the body of `address` as it streams in, keeping only its length in window.__streamed.
STREAM = """
const address = arguments[0];
window.__streamed = {length: 0};
fetch(address).then(async answer => {
  const reader = answer.body.getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    window.__streamed.length += value.length;
  }
  window.__streamed.status = answer.status;
}, error => { window.__streamed.error = String(error); });
"""


class FileDrags(FileTestCase):
    def drags(self):
        return self.page.execute("return window.__drags")

    def listen(self):
        self.assertIs(self.page.execute_async(LISTEN_FILE_DRAGS), True)

    def dropped_folder(self):
        folder = tempfile.mkdtemp(prefix="kestrova-dropped-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "sub", "inner.txt"), "w") as file:
            file.write("inner")
        with open(os.path.join(folder, "top.txt"), "w") as file:
            file.write("top")
        return folder

    def test_a_drag_that_passes_over_and_leaves_is_hover_then_cancelled_and_allows_nothing(self):
        dragged, _ = self.user_folder()
        self.listen()
        source = self.start_drag_source(dragged)
        self.drag(source, self.display.window_position(self.window), leave_to=(source[0] + 40, source[1] + 40))
        wait_until(lambda: len(self.drags()) == 2, what="the hover and the cancel")
        self.assertEqual(self.drags(), [["kestrova://file-drop-hover", [dragged]],
                                        ["kestrova://file-drop-cancelled", None]])
        self.assertEqual(self.read(dragged), {"error": f"path not allowed on the configured scope: {dragged}"})

    def test_a_drag_that_drops_is_hover_then_drop(self):
        dropped, _ = self.user_folder()
        self.listen()
        self.drop(dropped)
        wait_until(lambda: len(self.drags()) == 2, what="the hover and the drop")
        # A second drag that passes over and leaves is the sentinel: nothing of the drop may come
        # after the drop and before it.
        source = self.start_drag_source(dropped)
        self.drag(source, self.display.window_position(self.window), leave_to=(source[0] + 40, source[1] + 40))
        wait_until(lambda: len(self.drags()) >= 4, what="the sentinel drag")
        self.assertEqual(self.drags(), [["kestrova://file-drop-hover", [dropped]],
                                        ["kestrova://file-drop", [dropped]],
                                        ["kestrova://file-drop-hover", [dropped]],
                                        ["kestrova://file-drop-cancelled", None]])
        self.assertEqual(self.read(dropped), {"value": PICKED_TEXT})

    def test_a_dropped_folder_lists_its_entries_but_not_a_subfolder(self):
        folder = self.dropped_folder()
        self.listen()
        self.drop(folder)
        wait_until(lambda: ["kestrova://file-drop", [folder]] in self.drags(), what="the drop")
        listing = self.builtin("Fs", {"cmd": "readDir", "path": folder})
        self.assertEqual(sorted(entry["name"] for entry in listing["value"]), ["sub", "top.txt"])
        sub = os.path.join(folder, "sub")
        for message in ({"cmd": "readDir", "path": sub},
                        {"cmd": "readTextFile", "path": os.path.join(sub, "inner.txt")},
                        {"cmd": "removeDir", "path": folder, "recursive": True}):
            with self.subTest(message=message):
                refused = os.path.join(sub, "inner.txt") if message["cmd"] != "readDir" else sub
                self.assertEqual(self.builtin("Fs", message),
                                 {"error": f"path not allowed on the configured scope: {refused}"})
        self.assertTrue(os.path.exists(os.path.join(sub, "inner.txt")))

    def test_large_files_in_a_dropped_folder_stream_or_are_refused_and_the_program_lives(self):
        folder = self.dropped_folder()
        # Sparse: they state their size and take no room.
        streamed, too_large = os.path.join(folder, "streamed.bin"), os.path.join(folder, "too-large.bin")
        for path, size in ((streamed, 256 << 20), (too_large, 4 << 30)):
            with open(path, "wb") as file:
                file.truncate(size)
        self.listen()
        self.drop(folder)
        wait_until(lambda: ["kestrova://file-drop", [folder]] in self.drags(), what="the drop")

        # Let the program's address space grow by half the file: held whole, it cannot be. The web
        # view takes the stream in small pieces, so even this size takes its time.
        with open(f"/proc/{self.pid}/status") as status:
            used = int(re.search(r"VmSize:\s+(\d+) kB", status.read()).group(1)) * 1024
        limit = used + (128 << 20)
        resource.prlimit(self.pid, resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        address = self.page.execute("return window.__KESTROVA__.convertFileSrc(arguments[0])", streamed)
        self.page.execute(STREAM, address)
        streamed_answer = wait_until(lambda: "status" in (self.page.try_execute("return window.__streamed") or {})
                                     and self.page.execute("return window.__streamed"), timeout=300,
                                     interval=0.5, what="the file to stream")
        self.assertEqual(streamed_answer, {"status": 200, "length": 256 << 20})

        limit_text = str((1073741822 - 1) // 6)
        for command in ("readFile", "readTextFile"):
            with self.subTest(command=command):
                self.assertEqual(self.builtin("Fs", {"cmd": command, "path": too_large}), {
                    "error": f"failed to read `{too_large}`: the file is larger than {limit_text} bytes, "
                             "more than an answer to the page can carry"})
        self.assertEqual(self.builtin("Fs", {"cmd": "readTextFile", "path": os.path.join(folder, "top.txt")}),
                         {"value": "top"})
        self.assertFalse(self.page.has_exited())


    def test_reading_a_large_file_answers_every_byte_and_holds_a_bounded_peak(self):
        folder = self.dropped_folder()
        size = 20 << 20
        content = os.urandom(size)
        path = os.path.join(folder, "large.bin")
        with open(path, "wb") as file:
            file.write(content)
        self.listen()
        self.drop(folder)
        wait_until(lambda: ["kestrova://file-drop", [folder]] in self.drags(), what="the drop")

        # The peak is counted from here: the kernel sets it back to what the program holds now.
        with open(f"/proc/{self.pid}/clear_refs", "w") as file:
            file.write("5")
        before = memory(self.pid, "VmRSS")
        answer = self.page.execute_async(READ_AND_HASH, path, timeout=120)
        peak = memory(self.pid, "VmHWM") - before
        self.assertEqual(answer, {"length": size, "hash": fnv1a(content)})
        # The answer's text is about three and a half bytes a byte. The shell lets its own copy go once
        # the engine holds one; the engine's string, its serialised form and the message to the web
        # process make up the rest: some nineteen times the file's size in all. A list of values written
        # out afterwards held fifty, and a reply text kept through the engine's copies twenty-two.
        self.assertLessEqual(peak, 21 * size, f"the peak grew by {peak / size:.1f} times the file's size")


def memory(pid, field):
    """A figure of /proc/PID/status, in bytes."""
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(field + r":\s+(\d+) kB", status.read()).group(1)) * 1024


def fnv1a(data):
    value = 0x811C9DC5
    for byte in data:
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return value


# Reads a file through Fs and answers its length and FNV-1a hash, not the bytes themselves.
READ_AND_HASH = """
const [path, done] = arguments;
window.__KESTROVA_INVOKE__('builtin', {__module: 'Fs', message: {cmd: 'readFile', path}}).then(bytes => {
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  done({length: bytes.length, hash});
}, error => done({error: String(error)}));
"""


class DialogTitles(BridgeTestCase):
    def test_open_and_save_dialogs_are_titled_with_the_application_s_name_unless_the_page_gives_one(self):
        self.open_page()
        cases = (
            ("openDialog", {}, "Kestrova"),
            ("openDialog", {"directory": True}, "Kestrova"),
            ("saveDialog", {}, "Kestrova"),
            ("saveDialog", {"title": "Export the report"}, "Export the report"),
        )
        for command, options, title in cases:
            with self.subTest(command=command, options=options):
                self.page.execute("""
                    window.__chosen = [];
                    window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: 'Dialog',
                                                message: {cmd: arguments[0], options: arguments[1]}})
                      .then(value => window.__chosen.push({value}), error => window.__chosen.push({error}));""",
                                  command, options)
                chooser = wait_until(lambda: [window for window in self.display.run(
                    "xdotool", "search", "--onlyvisible", "--pid", str(self.pid), check=False).stdout.split()
                    if int(window) != self.window], what="the dialog's window")[0]
                self.assertEqual(self.display.run("xdotool", "getwindowname", chooser).stdout, title + "\n")
                self.assertEqual(self.display.transient_for(int(chooser)), self.window)
                self.display.run("xdotool", "windowactivate", "--sync", chooser)
                self.display.run("xdotool", "key", "Escape")
                self.assertEqual(wait_until(lambda: self.page.execute("return window.__chosen"), what="the answer"),
                                 [{"value": None}])
                wait_until(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(self.pid),
                                                    check=False).stdout.split() == [str(self.window)],
                           what="the dialog to close")


class NotificationPermission(BridgeTestCase):
    def test_permission_is_granted_after_each_load_and_cannot_be_written(self):
        # The shell answers the query within a few milliseconds of the document's start, well before
        # the driver can run a script; the value before the answer is pinned by the script's tests.
        self.open_page()
        for _ in range(2):
            wait_until(lambda: self.page.try_execute("return Notification.permission") == "granted",
                       what="the answered permission")
            self.assertEqual(self.page.execute(
                "try { Notification.permission = 'denied'; return null } catch (error) { return error.message }"),
                "Readonly property")
            self.assertEqual(self.page.execute("return Notification.permission"), "granted")
            self.page.refresh()
            self.page.wait_loaded()


if __name__ == "__main__":
    unittest.main()
