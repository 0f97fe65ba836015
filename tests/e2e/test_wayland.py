import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

from builtin_calls import call, manage, records
from harness import ARTIFACTS, MARKER_LOOK, NEXT_FRAME, Session, picture_problem, wait_until, with_settings

HEADING = "return document.querySelector('h1') && document.querySelector('h1').textContent"
# What the window-system refusals name, in whichever wording.
WINDOW_SYSTEM_WORDS = ("Wayland", "X11")


class Weston:
    """A headless Wayland compositor with a runtime folder and socket of its own; no X server at all. It
    draws its output in software and lets any client take a picture of it."""

    def __init__(self, width=1600, height=1000):
        self.size = (width, height)

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="kestrova-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = f"kestrova-{uuid.uuid4().hex[:12]}"
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--no-config", "--idle-time=0",
             f"--width={self.size[0]}", f"--height={self.size[1]}", "--use-pixman", "--debug"],
            env=self._base_env(), stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(lambda: self.process.poll() is not None or os.path.exists(os.path.join(self.runtime, self.socket)),
                   what="weston's socket")
        if self.process.poll() is not None:
            raise RuntimeError("weston did not start: " + self.log_text())
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(5)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def _base_env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"):
            env.pop(name, None)
        return env

    def env(self, **extra):
        env = self._base_env()
        env.update(WAYLAND_DISPLAY=self.socket, GDK_BACKEND="wayland")
        return with_settings(env, extra)

    def picture(self, path):
        """A picture of the whole output, as the compositor draws it."""
        # The shooter names its picture by the time, in the folder it runs in.
        with tempfile.TemporaryDirectory(dir=self.runtime) as folder:
            subprocess.run(["weston-screenshooter"], env=self.env(), cwd=folder, capture_output=True, check=True,
                           timeout=30)
            (taken,) = os.listdir(folder)
            shutil.move(os.path.join(folder, taken), path)

    def log_text(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as file:
            return file.read()


def convert(*arguments):
    return subprocess.run(["convert", *arguments], capture_output=True, text=True, check=True).stdout.strip()


def view_of(output_picture, look, path):
    """Cuts the view out of a picture of the whole output into `path`; the compositor places the window
    where it likes, so the view is found by where the marker's colour stands. None, or what is wrong."""
    wanted = "rgb({})".format(",".join(re.findall(r"\d+", look["color"])[:3]))
    # Everything but the marker's colour turns black, and the box around what is left is the marker.
    found = convert(output_picture, "-fill", "black", "+opaque", wanted, "-format", "%@", "info:")
    width, height, left, top = (int(part) for part in re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", found).groups())
    ratio = look["ratio"] or 1
    size = (round(look["width"] * ratio), round(look["height"] * ratio))
    # Anti-aliased edges may lose a pixel row on each side.
    if abs(width - size[0]) > 2 or abs(height - size[1]) > 2:
        return f"the marker's colour {wanted} stands in a box of {found}, the marker is {size[0]}x{size[1]}"
    x, y = left - round(look["x"] * ratio), top - round(look["y"] * ratio)
    view = [round(side * ratio) for side in look["view"]]
    output = [int(part) for part in convert(output_picture, "-format", "%w %h", "info:").split()]
    if x < 0 or y < 0 or x + view[0] > output[0] or y + view[1] > output[1]:
        return f"the view would stand at {x},{y}, outside the output {output}"
    convert(output_picture, "-crop", f"{view[0]}x{view[1]}+{x}+{y}", "+repage", path)
    return None


def pixel_at(picture, x, y):
    text = convert(picture, "-crop", f"1x1+{x}+{y}", "-format",
                   "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:")
    return tuple(int(part) for part in text.split())


def is_blue(pixel):
    red, green, blue = pixel
    return blue > 180 and red < 90 and green < 140


class WestonTestCase(unittest.TestCase):
    def setUp(self):
        self.weston = Weston()
        self.weston.__enter__()
        self.addCleanup(self.weston.__exit__, None, None, None)
        self.home = tempfile.mkdtemp(prefix="kestrova-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def session(self, env=None):
        page = Session(self.weston, self.home, env)
        self.addCleanup(page.close)
        wait_until(lambda: page.try_execute(HEADING) == "Kestrova", what="the welcome screen")
        return page

    def assert_still_running(self, page):
        pid = page.program_pid()
        self.assertTrue(os.path.exists(f"/proc/{pid}"), "the program has ended: " + page.stderr()[-2000:])
        self.assertEqual(page._read("exit-code"), "")
        self.assertEqual(page.try_execute("return 1 + 1"), 2)


class WelcomeScreen(WestonTestCase):
    def test_the_window_draws_the_welcome_screen(self):
        # The program's own renderer choice, and the engine's DMA-BUF renderer asked for explicitly.
        folder = ARTIFACTS or self.home
        os.makedirs(folder, exist_ok=True)
        for name, setting in (("default", None), ("0", "0")):
            renderer = {"WEBKIT_DISABLE_DMABUF_RENDERER": setting}
            with self.subTest(env=renderer):
                page = self.session(renderer)
                try:
                    self.assert_welcome_screen_drawn(page, os.path.join(folder, f"wayland-welcome-{name}.png"))
                    self.assert_still_running(page)
                finally:
                    # A window left standing could cover the next case's.
                    page.close()

    def assert_welcome_screen_drawn(self, page, path):
        button = page.find_by_text("button", "Get Started")
        output = os.path.join(self.home, "output.png")
        # The picture is the compositor's, not WebDriver's: the driver's waits for the view's next painted
        # frame, which a still page without the DMA-BUF renderer never brings. The first frames may come
        # before the page is painted.
        deadline = time.monotonic() + 30
        while True:
            page.execute_async(NEXT_FRAME)
            look = page.execute(MARKER_LOOK, page.element_argument(button))
            self.weston.picture(output)
            problem = view_of(output, look, path) or picture_problem(path, look)
            if problem is None:
                break
            if time.monotonic() > deadline:
                self.fail(problem)
            time.sleep(0.5)
        # The backdrop is a pale gradient: neither the button's blue nor an undrawn black.
        corner = pixel_at(path, 5, 5)
        self.assertFalse(is_blue(corner), corner)
        self.assertGreater(sum(corner), 600, corner)


class ServicesOnWayland(WestonTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()

    def test_each_service_answers_or_rejects_and_the_program_stays(self):
        notes = os.path.join(self.home, "notes.txt")
        cases = [
            ("App", {"cmd": "getAppName"}, "value"),
            ("Os", {"cmd": "platform"}, {"value": "linux"}),
            ("Os", {"cmd": "arch"}, "value"),
            ("Os", {"cmd": "tempdir"}, "value"),
            ("Path", {"cmd": "join", "paths": ["a", "../b"]}, {"value": "b"}),
            ("Path", {"cmd": "resolvePath", "directory": "home", "path": "x"},
             {"value": os.path.join(os.path.expanduser("~"), "x")}),
            ("Clipboard", {"cmd": "writeText", "data": "over wayland"}, {"value": None}),
            # A headless compositor has no seat, and without one Wayland offers no clipboard.
            ("Clipboard", {"cmd": "readText"}, {"value": None}),
            ("Window", manage(None, "innerSize"), "value"),
            ("Window", manage(None, "outerPosition"), "answer"),
            ("Window", manage(None, "title"), {"value": "Kestrova"}),
            ("Window", manage(None, "setTitle", "Renamed"), {"value": None}),
            ("Window", manage(None, "title"), {"value": "Renamed"}),
            ("Window", manage(None, "setSize", {"width": 900, "height": 700}),
             {"value": None}),
            ("Window", manage(None, "maximize"), {"value": None}),
            ("Window", manage(None, "isMaximized"), "value"),
            ("Window", manage(None, "unmaximize"), {"value": None}),
            ("Window", manage(None, "setAlwaysOnTop", True), "answer"),
            ("Window", manage(None, "setDecorations", False), "answer"),
            ("Window", manage(None, "minimize"), "answer"),
            ("Event", {"cmd": "listen", "event": "probe", "windowLabel": None, "handler": "record:probe"}, "value"),
            ("Event", {"cmd": "emit", "event": "probe", "payload": "x"}, {"value": None}),
            ("Notification", {"cmd": "isNotificationPermissionGranted"}, "value"),
            ("Notification", {"cmd": "notification", "options": {"title": "From Wayland", "body": "b"}}, "answer"),
            ("Fs", {"cmd": "writeTextFile", "path": notes, "contents": "x"}, "answer"),
            ("Fs", {"cmd": "exists", "path": notes}, "answer"),
            ("Http", {"cmd": "httpRequest", "options": {"method": "GET", "url": "http://127.0.0.1:9/"}}, "answer"),
        ]
        for module, message, expected in cases:
            with self.subTest(module=module, message=message):
                answer = call(self.page, module, message)
                self.assertNotIn("hung", answer)
                if expected == "value":
                    self.assertIn("value", answer)
                elif expected != "answer":
                    self.assertEqual(answer, expected)
                self.assert_still_running(self.page)
        self.assertEqual([(r["event"], r["payload"]) for r in records(self.page, "probe")], [("probe", "x")])

    def test_global_shortcuts_and_window_placement_are_refused_by_name_of_the_window_system(self):
        cases = [
            ("GlobalShortcut", {"cmd": "register", "shortcut": "CommandOrControl+Shift+K", "handler": "record:k"}),
            ("Window", manage(None, "setPosition", {"x": 40, "y": 60})),
        ]
        for module, message in cases:
            with self.subTest(module=module, message=message):
                answer = call(self.page, module, message)
                self.assertIn("error", answer)
                self.assertTrue(any(word in answer["error"] for word in WINDOW_SYSTEM_WORDS), answer["error"])
        self.assert_still_running(self.page)


class WindowStateOnWayland(WestonTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()

    def window(self, sub_command, payload=None):
        answer = call(self.page, "Window", manage(None, sub_command, payload))
        self.assertNotIn("hung", answer)
        return answer

    def test_a_minimise_asked_of_the_window_is_answered_though_wayland_tells_none(self):
        self.assertEqual(self.window("isMinimized"), {"value": False})
        self.assertEqual(self.window("minimize"), {"value": None})
        self.assertEqual(self.window("isMinimized"), {"value": True})
        self.assertEqual(self.window("unminimize"), {"value": None})
        self.assertEqual(self.window("isMinimized"), {"value": False})
        self.assert_still_running(self.page)

    def test_a_fixed_size_keeps_its_size_through_decorations_taken_off_and_put_back(self):
        fixed = {"value": {"width": 640, "height": 480}}
        self.assertEqual(self.window("setSize", {"width": 640, "height": 480}), {"value": None})
        wait_until(lambda: self.window("innerSize") == fixed, what="the size set")
        self.assertEqual(self.window("setResizable", False), {"value": None})
        for decorations in (False, True, False, True):
            with self.subTest(decorations=decorations):
                self.assertEqual(self.window("setDecorations", decorations), {"value": None})
                wait_until(lambda: self.window("isDecorated") == {"value": decorations}, what="the decorations")
                # The compositor's answer to the new frame comes in its own time.
                time.sleep(1)
                self.assertEqual(self.window("innerSize"), fixed)
                self.assertEqual(self.page.try_execute("return [innerWidth, innerHeight]"), [640, 480])
        # Changes in quick succession, each made before the compositor answered the one before.
        for decorations in (False, True, False, True):
            self.assertEqual(self.window("setDecorations", decorations), {"value": None})
        time.sleep(1.5)
        self.assertEqual(self.window("innerSize"), fixed)
        self.assert_still_running(self.page)

if __name__ == "__main__":
    unittest.main()
