import base64
import contextlib
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import uuid
import zlib

from builtin_calls import call, manage, records
from harness import Session, wait_until

HEADING = "return document.querySelector('h1') && document.querySelector('h1').textContent"
# What the window-system refusals name, in whichever wording.
WINDOW_SYSTEM_WORDS = ("Wayland", "X11")


class Weston:
    """A headless Wayland compositor with a runtime folder and socket of its own; no X server at all."""

    def __init__(self, width=1600, height=1000):
        self.size = (width, height)

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="kestrova-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = f"kestrova-{uuid.uuid4().hex[:12]}"
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--no-config", "--idle-time=0",
             f"--width={self.size[0]}", f"--height={self.size[1]}"],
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
        env.update(extra)
        return env

    def log_text(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as file:
            return file.read()


def png_pixels(data):
    """Width, height and rows of (r, g, b) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"unexpected PNG form {header}"
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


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
        for renderer in ({}, {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}):
            with self.subTest(env=renderer):
                page = self.session(renderer)
                rect = page.rect(page.find_by_text("button", "Get Started"))
                # The driver's screenshot waits for the next frame the view presents, and must come with
                # the program's own renderer choice too. The first frames may come before the page is painted.
                def drawn():
                    shot = page.command("GET", "/screenshot", timeout=30)
                    _, _, rows = png_pixels(base64.b64decode(shot))
                    # A strip along the button's left inside edge, clear of its text and rounded corners.
                    x = int(rect["x"] + 12)
                    strip = [rows[y][x] for y in range(int(rect["y"] + rect["height"] * 0.3),
                                                       int(rect["y"] + rect["height"] * 0.7))]
                    return strip and all(is_blue(pixel) for pixel in strip) and rows
                rows = wait_until(drawn, timeout=30, interval=0.5, what="the button drawn in blue")
                # The backdrop is a pale gradient: neither the button's blue nor an undrawn black.
                corner = rows[5][5]
                self.assertFalse(is_blue(corner), corner)
                self.assertGreater(sum(corner), 600, corner)
                self.assert_still_running(page)
                page.close()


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


if __name__ == "__main__":
    unittest.main()
