import os
import re
import signal
import time
import unittest

from builtin_calls import call, manage, records
from harness import MARKER_LOOK, PROGRAM, ProgramTestCase, picture_problem, wait_until

SECOND = {"label": "second", "url": "index.html", "title": "Second", "width": 640, "height": 480}

# Lines GTK, GDK and GLib write when they are handed what they cannot take.
TOOLKIT_LINE = re.compile(r"(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO|Pango|Atk)-|\*\* WARNING|CRITICAL")

# A built-in call whose message the page builds from an expression, for payloads too large to send.
CALL_BUILT = """
const [module, expression, done] = arguments;
const message = new Function('return (' + expression + ')')();
window.__KESTROVA_INVOKE__('builtin', {__module: module, message})
  .then(value => done({value: value === undefined ? null : value}), error => done({error: String(error)}));
"""

INVOKE = """
const [command, done] = arguments;
window.__KESTROVA_INVOKE__(command, {}).then(value => done({value}), error => done({error}));
"""


def create_webview(data):
    return {"cmd": "createWebview", "data": data}


class WindowTestCase(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()
        self.main = self.main_window()

    def open_second(self):
        self.assertEqual(call(self.page, "Window", create_webview(SECOND)), {"value": None})
        return wait_until(lambda: self.display.windows_named("Second"), what="the second window")[0]

    def window(self, label, sub_command, payload=None):
        answer = call(self.page, "Window", manage(label, sub_command, payload))
        self.assertNotIn("hung", answer)
        return answer

    def inner_size(self, window_id):
        info = self.display.window_info(window_id)
        return int(info["Width"]), int(info["Height"])

    def origin(self, window_id):
        info = self.display.window_info(window_id)
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    def net_wm_state(self, window_id):
        return self.display.run("xprop", "-id", str(window_id), "_NET_WM_STATE").stdout

    def wm_list(self):
        return self.display.run("wmctrl", "-l", "-G").stdout.splitlines()

    def assert_running(self):
        self.assertTrue(os.path.exists(f"/proc/{self.page.program_pid()}"), self.page.stderr()[-2000:])
        self.assertEqual(self.page._read("exit-code"), "")

    def call_built(self, module, expression):
        return self.page.execute_async(CALL_BUILT, module, expression, timeout=120)

    def invoke(self, command):
        return self.page.execute_async(INVOKE, command)

    def assert_no_toolkit_lines(self):
        lines = [line for line in self.page.stderr().splitlines() if TOOLKIT_LINE.search(line)]
        self.assertEqual(lines, [])


class SecondWindow(WindowTestCase):
    def test_a_second_window_opens_with_its_title_and_inner_size_and_bad_labels_are_refused(self):
        second = self.open_second()
        self.assertEqual(self.inner_size(second), (640, 480))
        wait_until(lambda: self.display.map_state("Second") == "IsViewable", what="the second window to map")
        cases = [
            ("the same label again", dict(SECOND, title="Third")),
            ("a label with a space", dict(SECOND, label="a b", title="Third")),
            ("an empty label", dict(SECOND, label="", title="Third")),
        ]
        for name, data in cases:
            with self.subTest(name):
                answer = call(self.page, "Window", create_webview(data))
                self.assertIn("error", answer)
        time.sleep(0.5)
        self.assertEqual(self.display.all_windows_named("Third"), [])
        self.assertEqual(len(self.display.windows_named("Second")), 1)

    def test_the_second_window_takes_commands_from_the_first(self):
        second = self.open_second()
        wait_until(lambda: self.display.map_state("Second") == "IsViewable", what="the second window to map")

        self.assertEqual(self.window("second", "setTitle", "Renamed"), {"value": None})
        wait_until(lambda: any(line.endswith(" Renamed") for line in self.wm_list()), what="wmctrl to list Renamed")
        self.assertEqual(self.window("second", "title"), {"value": "Renamed"})
        # Without a label the call acts on the window that made it.
        self.assertEqual(self.window(None, "title"), {"value": "Kestrova"})

        self.assertEqual(self.window("second", "setSize", {"width": 500, "height": 400}), {"value": None})
        wait_until(lambda: self.inner_size(second) == (500, 400), what="the new size")
        self.assertEqual(self.window("second", "innerSize"), {"value": {"width": 500, "height": 400}})

        self.assertEqual(self.window("second", "setPosition", {"x": 100, "y": 120}), {"value": None})
        wait_until(lambda: self.window("second", "outerPosition") == {"value": {"x": 100, "y": 120}},
                   what="the first position")
        first = self.origin(second)
        self.assertEqual(self.window("second", "setPosition", {"x": 300, "y": 260}), {"value": None})
        wait_until(lambda: self.origin(second) != first, what="the window to move")
        moved = self.origin(second)
        self.assertEqual((moved[0] - first[0], moved[1] - first[1]), (200, 140))
        self.assertEqual(self.window("second", "outerPosition"), {"value": {"x": 300, "y": 260}})

        self.assertEqual(self.window("second", "maximize"), {"value": None})
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in self.net_wm_state(second), what="the maximised state")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.net_wm_state(second))
        self.assertEqual(self.window("second", "isMaximized"), {"value": True})
        self.assertEqual(self.window("second", "unmaximize"), {"value": None})
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED" not in self.net_wm_state(second), what="the restored state")
        self.assertEqual(self.window("second", "isMaximized"), {"value": False})
        # The first window was left as it was.
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED", self.net_wm_state(self.main))

        answer = self.window("nowhere", "title")
        self.assertIn("error", answer)

    def test_the_program_runs_while_a_window_is_left_and_ends_with_zero_after_the_last(self):
        self.open_second()
        wait_until(lambda: self.display.map_state("Second") == "IsViewable", what="the second window to map")
        self.display.close_window("Kestrova")
        wait_until(lambda: not self.display.windows_named("Kestrova"), what="the first window to close")
        time.sleep(1)
        self.assert_running()
        self.assertEqual(self.display.map_state("Second"), "IsViewable")
        self.display.close_window("Second")
        self.assertEqual(self.page.exit_code(), 0)

    def test_a_request_without_keys_opens_main_again_once_main_has_closed(self):
        self.open_second()
        first = self.page.command("GET", "/window")
        [second] = wait_until(lambda: [handle for handle in self.page.command("GET", "/window/handles")
                                       if handle != first], what="the second browsing context")
        self.page.command("POST", "/window", {"handle": second})
        self.page.wait_loaded()
        self.display.close_window("Kestrova")
        wait_until(lambda: not self.display.windows_named("Kestrova"), what="the first window to close")

        self.assertEqual(call(self.page, "Window", create_webview({})), {"value": None})
        again = wait_until(lambda: self.display.windows_named("Kestrova Window"), what="the new main window")[0]
        self.assertEqual(self.inner_size(again), (800, 600))
        [third] = wait_until(lambda: [handle for handle in self.page.command("GET", "/window/handles")
                                      if handle not in (first, second)], what="the new browsing context")
        self.page.command("POST", "/window", {"handle": third})
        self.page.wait_loaded()
        self.assertEqual(self.page.url(), "kestrova://localhost/")
        self.assertEqual(self.page.execute("return window.__KESTROVA_METADATA__.__currentWindow"), {"label": "main"})

    def test_the_second_document_lists_both_windows(self):
        self.open_second()
        handles = wait_until(lambda: len(self.page.command("GET", "/window/handles")) == 2
                             and self.page.command("GET", "/window/handles"), what="a second browsing context")
        labels = {}
        for handle in handles:
            self.page.command("POST", "/window", {"handle": handle})
            wait_until(lambda: self.page.try_execute("return !!window.__KESTROVA_METADATA__"),
                       what="the metadata")
            metadata = self.page.execute("return window.__KESTROVA_METADATA__")
            labels[metadata["__currentWindow"]["label"]] = [window["label"] for window in metadata["__windows"]]
        self.assertEqual(sorted(labels), ["main", "second"])
        self.assertEqual(sorted(labels["second"]), ["main", "second"])


class PageValuesTheToolkitCannotTake(WindowTestCase):
    def test_texts_and_icons_the_window_system_cannot_take_are_refused_and_the_program_lives(self):
        too_long = "bytes of UTF-8, more than the 65536 the window system takes"
        cut = "the text holds U+0000, where the window system would cut it"
        cases = [
            ("a 16 MiB title", "Window", "{cmd: 'manage', data: {cmd: {type: 'setTitle', payload: 'T'.repeat(16777216)}}}",
             f"invalid window title: 16777216 {too_long}"),
            ("a second window with a 17,000,000-character title", "Window",
             "{cmd: 'createWebview', data: {label: 'third', title: 'T'.repeat(17000000)}}",
             f"invalid window: invalid window title: 17000000 {too_long}"),
            ("a title with U+0000", "Window", "{cmd: 'manage', data: {cmd: {type: 'setTitle', payload: 'a\\0b'}}}",
             f"invalid window title: {cut}"),
            ("a second window whose title holds U+0000", "Window",
             "{cmd: 'createWebview', data: {label: 'third', title: 'Third\\0'}}", f"invalid window: invalid window title: {cut}"),
            ("a second window whose address holds U+0000", "Window",
             "{cmd: 'createWebview', data: {label: 'third', title: 'Third', url: 'index.html\\0.evil'}}",
             "invalid window url: the address holds U+0000, where the web view would cut it"),
            ("a second window whose user agent holds U+0000", "Window",
             "{cmd: 'createWebview', data: {label: 'third', title: 'Third', userAgent: 'Agent\\0'}}",
             "invalid window: invalid window userAgent: it holds U+0000, where the web view would cut it"),
            ("an icon too large for its property", "Window",
             "{cmd: 'manage', data: {cmd: {type: 'setIcon', payload: {width: 512, height: 512, rgba: new Array(512 * 512 * 4).fill(90)}}}}",
             "invalid icon: 512x512 pixels, more than the 262042 the window system takes"),
            ("an icon wider than a pixmap", "Window",
             "{cmd: 'manage', data: {cmd: {type: 'setIcon', payload: {width: 32768, height: 1, rgba: new Array(32768 * 4).fill(90)}}}}",
             "invalid icon: width and height must be from 1 to 32767"),
            ("a dialog title of 16 MiB", "Dialog", "{cmd: 'messageDialog', message: 'm', title: 'T'.repeat(16777216)}",
             f"invalid args `title` for command `messageDialog`: 16777216 {too_long}"),
        ]
        for name, module, expression, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.call_built(module, expression), {"error": expected})
        time.sleep(1)
        self.assert_running()
        self.assertEqual(self.window(None, "title"), {"value": "Kestrova"})
        self.assertEqual(self.display.windows_named("Kestrova"), [self.main])
        self.assertEqual(self.display.all_windows_named("Third"), [])
        self.assertEqual(self.display.all_windows_named("T" * 64 + ".*"), [])
        # The largest title the window system takes is set whole.
        self.assertEqual(self.call_built("Window", "{cmd: 'manage', data: {cmd: {type: 'setTitle', payload: 'K'.repeat(65536)}}}"),
                         {"value": None})
        self.assertEqual(self.call_built("Window", "{cmd: 'manage', data: {cmd: {type: 'title'}}}"), {"value": "K" * 65536})
        self.assert_running()
        self.assert_no_toolkit_lines()

    def test_size_setters_refuse_sizes_below_one_or_beyond_what_the_engine_draws_and_say_so(self):
        below_one = "expected a finite number from 1 to 32767"
        undrawable = "pixels, more than the 536870912 the web engine can draw"
        cases = [
            ("setSize", {"width": 32767, "height": 32767},
             f"invalid window size: 32767x32767 is 1073676289 {undrawable}"),
            ("setMinSize", {"width": 24000, "height": 24000},
             f"invalid window minimum size: 24000x24000 is 576000000 {undrawable}"),
            ("setSize", {"width": 0, "height": 0}, f"invalid window width: {below_one}"),
            ("setSize", {"width": 300, "height": 0.4}, f"invalid window height: {below_one}"),
            ("setMinSize", {"width": 0, "height": 10}, f"invalid window width: {below_one}"),
            ("setMaxSize", {"width": 10, "height": 0}, f"invalid window height: {below_one}"),
        ]
        for sub_command, payload, expected in cases:
            with self.subTest(sub_command=sub_command, payload=payload):
                self.assertEqual(self.window(None, sub_command, payload), {"error": expected})
        self.assertEqual(call(self.page, "Window", create_webview(dict(SECOND, width=30000, height=30000))),
                         {"error": f"invalid window: invalid window size: 30000x30000 is 900000000 {undrawable}"})
        self.assertEqual(self.window(None, "innerSize"), {"value": {"width": 1200, "height": 800}})
        self.assertEqual(self.window(None, "setSize", {"width": 1, "height": 1}), {"value": None})
        wait_until(lambda: self.window(None, "innerSize")["value"]["width"] < 1200, what="the smallest size")
        self.assert_no_toolkit_lines()

    def test_a_sweep_of_the_window_sub_commands_with_bad_values_leaves_no_toolkit_line(self):
        hidden = dict(SECOND, label="hidden", title="Hidden", visible=False)
        self.assertEqual(call(self.page, "Window", {"cmd": "createWebview", "data": hidden}), {"value": None})
        bad_payloads = [None, True, 0, -1, 0.4, 1e300, -1e300, "", "a\0b", "T" * 70000, [], {},
                        {"width": 0, "height": 0}, {"width": -5, "height": 1e9}, {"width": 0.4, "height": 0.4},
                        {"x": 1e9, "y": -1e9}, {"x": None, "y": "1"},
                        {"width": 0, "height": 0, "rgba": []}, {"width": 2, "height": 2, "rgba": [0, 0, 0]},
                        {"width": 40000, "height": 1, "rgba": []}, {"width": 1, "height": 1, "rgba": [300, -1, 0.5, "a"]},
                        # Values at the ends of what is accepted.
                        {"width": 1, "height": 1}, {"x": -32768, "y": -32768}, {"x": 32767, "y": 32767},
                        {"width": 1, "height": 1, "rgba": [0, 0, 0, 0]}]
        sub_commands = ["scaleFactor", "innerPosition", "outerPosition", "innerSize", "outerSize", "isFullscreen",
                        "isMinimized", "isMaximized", "isFocused", "isDecorated", "isResizable", "isMaximizable",
                        "isMinimizable", "isClosable", "isVisible", "title", "theme", "currentMonitor",
                        "primaryMonitor", "availableMonitors", "center", "requestUserAttention", "setResizable",
                        "setMaximizable", "setMinimizable", "setClosable", "setTitle", "maximize", "unmaximize",
                        "toggleMaximize", "__toggleMaximize", "minimize", "unminimize", "show", "hide",
                        "setDecorations", "setAlwaysOnTop", "setContentProtected", "setSize", "setMinSize",
                        "setMaxSize", "setPosition", "setFullscreen", "setFocus", "setIcon", "setSkipTaskbar",
                        "setCursorGrab", "setCursorVisible", "setCursorIcon", "setCursorPosition",
                        "setIgnoreCursorEvents", "startDragging", "noSuchCommand"]
        for label in ("hidden", "main"):
            for sub_command in sub_commands:
                for payload in bad_payloads:
                    answer = self.window(label, sub_command, payload)
                    self.assertIsInstance(answer, dict)
        # A press held on the window, then the window hidden: a move can no longer start.
        self.window("main", "setTitle", "Kestrova")
        self.window("main", "show")
        self.window("main", "unminimize")
        self.window("main", "setIgnoreCursorEvents", False)
        self.window("main", "setCursorGrab", False)
        self.window("main", "setFullscreen", False)
        wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable", what="the window shown again")
        self.display.run("xdotool", "mousemove", "--window", str(self.main), "50", "50", "mousedown", "1")
        self.window("main", "hide")
        self.assertEqual(self.window("main", "startDragging"), {"value": None})
        self.display.run("xdotool", "mouseup", "1")
        self.window("main", "show")
        # Texts outside any charset of the window system's compound text, and control characters.
        for title in ("😀 emoji", "\u202eright to left", "tab\tand\x01control", "\ufeff", "\U0010ffff"):
            self.assertEqual(self.window("main", "setTitle", title), {"value": None})
            self.assertEqual(self.window("main", "title"), {"value": title})
        time.sleep(1)
        self.assert_running()
        self.assert_no_toolkit_lines()

    def test_manage_on_a_window_that_is_closing_gets_the_unknown_window_rejection(self):
        self.open_second()
        answers = self.page.execute_async("""
const [done] = arguments;
const manage = cmd => window.__KESTROVA_INVOKE__('builtin', {__module: 'Window',
  message: {cmd: 'manage', data: {label: 'second', cmd}}}).then(value => ({value}), error => ({error: String(error)}));
const calls = [manage({type: 'close'})];
for (let i = 0; i < 40; i++) calls.push(manage({type: i % 2 ? 'title' : 'isVisible'}));
Promise.all(calls).then(done);
""", timeout=60)
        self.assertEqual(answers[0], {"value": None})
        allowed = [{"value": "Second"}, {"value": True}, {"error": "window not found: `second`"}]
        for answer in answers[1:]:
            self.assertIn(answer, allowed)
        self.assertEqual(self.window("second", "title"), {"error": "window not found: `second`"})


class WindowLayerFlags(WindowTestCase):
    def minimized(self):
        return "_NET_WM_STATE_HIDDEN" in self.net_wm_state(self.main)

    def test_every_command_that_shows_hides_or_minimises_goes_through_the_layers_flags(self):
        tray_hide = lambda: self.invoke("minimize_to_tray")
        tray_restore = lambda: self.invoke("restore_from_tray")
        manage_show = lambda: self.window(None, "show")
        manage_minimize = lambda: self.window(None, "minimize")
        cases = [
            ("hidden from the tray, shown by manage, hidden from the tray again",
             [tray_hide, manage_show, tray_hide], {"visible": False, "minimized": False}),
            ("minimised by manage, then restored from the tray", [manage_minimize, tray_restore],
             {"visible": True, "minimized": True}),
        ]
        for name, steps, expected in cases:
            with self.subTest(name):
                for step in steps:
                    self.assertEqual(step(), {"value": None})
                    time.sleep(0.5)
                # Time for the window manager to act on what it was asked.
                time.sleep(1)
                self.assertEqual(self.window(None, "isVisible"), {"value": expected["visible"]})
                self.assertEqual(self.minimized(), expected["minimized"], self.net_wm_state(self.main))
                self.assertEqual(self.window(None, "isMinimized"), {"value": expected["minimized"]})
                if not expected["visible"]:
                    self.assertEqual(self.display.map_state("Kestrova"), "IsUnMapped")
                if expected["minimized"]:
                    self.assertNotEqual(self.display.active_window_title(), "Kestrova")
                # Back to a shown window that is not minimised, for the next sequence.
                self.assertEqual(self.window(None, "unminimize"), {"value": None})
                self.assertEqual(tray_restore(), {"value": None})
                wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable" and not self.minimized(),
                           what="the window shown again")

    def test_a_hidden_window_answers_what_it_will_show_when_it_is_shown_again(self):
        self.assertEqual(self.window(None, "maximize"), {"value": None})
        wait_until(lambda: self.window(None, "isMaximized") == {"value": True}
                   and self.window(None, "innerSize")["value"]["width"] > 1200, what="the maximised window")
        shown = {query: self.window(None, query) for query in ("innerSize", "outerSize", "innerPosition", "outerPosition")}
        self.assertNotEqual(shown["innerPosition"], shown["outerPosition"])
        self.assertEqual(self.invoke("minimize_to_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsUnMapped", what="the window hidden")
        # The window manager forgets a withdrawn window's state, and the window hears of it.
        wait_until(lambda: "MAXIMIZED" not in self.net_wm_state(self.main), what="the state withdrawn")
        time.sleep(0.5)
        self.assertEqual(self.window(None, "isVisible"), {"value": False})
        self.assertEqual(self.window(None, "isMaximized"), {"value": True})
        for query, answer in shown.items():
            with self.subTest(query):
                self.assertEqual(self.window(None, query), answer)
        for name, (on, off, query) in {
            "fullscreen": (("setFullscreen", True), ("setFullscreen", False), "isFullscreen"),
            "minimised": (("minimize", None), ("unminimize", None), "isMinimized"),
        }.items():
            with self.subTest(name):
                self.assertEqual(self.window(None, *on), {"value": None})
                self.assertEqual(self.window(None, query), {"value": True})
                self.assertEqual(self.window(None, *off), {"value": None})
                self.assertEqual(self.window(None, query), {"value": False})
        self.assertEqual(self.window(None, "isMaximized"), {"value": True})
        self.assertEqual(self.invoke("restore_from_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable"
                   and "MAXIMIZED" in self.net_wm_state(self.main), what="the window shown maximised")
        wait_until(lambda: self.window(None, "innerSize") == shown["innerSize"], what="the maximised size")
        self.assertEqual(self.window(None, "isMaximized"), {"value": True})

    def test_set_resizable_keeps_the_size_the_user_gave_the_window(self):
        second = self.open_second()
        wait_until(lambda: self.display.map_state("Second") == "IsViewable", what="the second window to map")
        self.assertEqual(self.inner_size(second), (640, 480))
        self.display.run("xdotool", "windowsize", str(second), "400", "300")
        wait_until(lambda: self.inner_size(second) == (400, 300), what="the user's size")
        wait_until(lambda: self.window("second", "innerSize") == {"value": {"width": 400, "height": 300}},
                   what="the window to see the user's size")
        for resizable in (False, True, False):
            with self.subTest(resizable=resizable):
                self.assertEqual(self.window("second", "setResizable", resizable), {"value": None})
                self.assertEqual(self.window("second", "isResizable"), {"value": resizable})
                time.sleep(1)
                self.assertEqual(self.inner_size(second), (400, 300))
                self.assertEqual(self.window("second", "innerSize"), {"value": {"width": 400, "height": 300}})


class BorderResize(WindowTestCase):
    """Pressed within its border, a window without decorations is resized by the window manager."""
    X, Y, WIDTH, HEIGHT = 300, 200, 600, 400

    def place(self):
        self.assertEqual(self.window(None, "setSize", {"width": self.WIDTH, "height": self.HEIGHT}), {"value": None})
        self.assertEqual(self.window(None, "setPosition", {"x": self.X, "y": self.Y}), {"value": None})
        wait_until(lambda: self.inner_size(self.main) == (self.WIDTH, self.HEIGHT)
                   and self.window(None, "outerPosition") == {"value": {"x": self.X, "y": self.Y}},
                   what="the window at its place")
        # Where the page's area starts, inside the window manager's frame if there is one.
        self.left, self.top = self.origin(self.main)

    def drag(self, x, y, dx, dy):
        run = self.display.run
        run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.3)
        run("xdotool", "mousedown", "1")
        # The page's press reaches the shell, and the window manager takes the pointer.
        time.sleep(0.5)
        for step in range(1, 6):
            run("xdotool", "mousemove", str(x + dx * step // 5), str(y + dy * step // 5))
            time.sleep(0.05)
        time.sleep(0.3)
        run("xdotool", "mouseup", "1")
        run("xdotool", "mousemove", str(self.left + self.WIDTH // 2), str(self.top + self.HEIGHT // 2))

    def edge_point(self, edge, inset):
        """The screen point `inset` pixels inside the named edge or corner of the placed window."""
        right, bottom = self.left + self.WIDTH - 1, self.top + self.HEIGHT - 1
        sides = set(edge) if edge != "middle" else set()
        x = right - inset if "e" in sides else self.left + inset if "w" in sides else self.left + self.WIDTH // 2
        y = bottom - inset if "s" in sides else self.top + inset if "n" in sides else self.top + self.HEIGHT // 2
        return x, y

    def test_an_undecorated_window_resizes_from_each_edge_and_corner_pressed_inside_its_border(self):
        self.assertEqual(self.window(None, "setDecorations", False), {"value": None})
        self.assertEqual(self.window(None, "isDecorated"), {"value": False})
        cases = [
            # edge or corner, pixels inside the edge, drag, change of the inner size
            ("e", 0, (60, 0), (60, 0)),
            ("e", 10, (-80, 0), (-80, 0)),
            ("w", 5, (-60, 0), (60, 0)),
            ("n", 10, (0, -50), (0, 50)),
            ("s", 0, (0, 50), (0, 50)),
            ("ne", 3, (60, -50), (60, 50)),
            ("nw", 10, (-60, -50), (60, 50)),
            ("se", 0, (60, 50), (60, 50)),
            ("sw", 7, (-60, 50), (60, 50)),
        ]
        for edge, inset, (dx, dy), (dw, dh) in cases:
            with self.subTest(edge=edge, inset=inset):
                self.place()
                self.drag(*self.edge_point(edge, inset), dx, dy)
                expected = (self.WIDTH + dw, self.HEIGHT + dh)
                try:
                    wait_until(lambda: self.inner_size(self.main) == expected, timeout=5, what="the new size")
                except TimeoutError:
                    self.fail(f"{edge} at {inset}: {self.inner_size(self.main)}, not {expected}")
                self.assertEqual(self.window(None, "innerSize"), {"value": {"width": expected[0], "height": expected[1]}})
        self.assert_running()
        self.assert_no_toolkit_lines()

    def test_the_border_shows_the_resize_cursor_of_its_edge_and_the_page_keeps_its_own_elsewhere(self):
        cursor_program = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "kestrova-pointer-cursor")

        def cursor_at(point):
            self.display.run("xdotool", "mousemove", str(point[0]), str(point[1]))
            time.sleep(0.3)
            # Answered after the page's move reports: the cursor is set by then.
            self.assertEqual(self.window(None, "isVisible"), {"value": True})
            return self.display.run(cursor_program).stdout.strip()

        self.page.execute("const style = document.createElement('style');"
                          "style.textContent = '* { cursor: crosshair !important; }';"
                          "document.head.append(style);")
        self.assertEqual(self.window(None, "setDecorations", False), {"value": None})
        self.place()
        cases = [
            ("e", 0, "e-resize"), ("w", 11, "w-resize"), ("n", 4, "n-resize"), ("s", 2, "s-resize"),
            ("nw", 1, "nwse-resize"), ("se", 8, "nwse-resize"), ("ne", 0, "nesw-resize"), ("sw", 5, "nesw-resize"),
            # Inside the border, and the middle, show the page's cursor.
            ("e", 12, "crosshair"), ("n", 30, "crosshair"), ("middle", 0, "crosshair"),
        ]
        for edge, inset, expected in cases:
            with self.subTest(edge=edge, inset=inset):
                self.assertEqual(cursor_at(self.edge_point(edge, inset)), expected)
        # A window with the window manager's frame has no border of ours.
        self.assertEqual(self.window(None, "setDecorations", True), {"value": None})
        self.place()
        self.assertEqual(cursor_at(self.edge_point("e", 2)), "crosshair")
        self.assert_no_toolkit_lines()

    def test_a_decorated_maximised_or_fixed_size_window_is_not_resized_from_within(self):
        # Maximised first: a maximise asked right after a fixed size is undone can reach the window
        # manager before the new size hints do, and is then refused by it.
        cases = [
            ("maximised", [("setDecorations", False), ("setResizable", True), ("maximize", None)]),
            ("decorated", [("setDecorations", True)]),
            ("fixed size", [("setDecorations", False), ("setResizable", False)]),
        ]
        for name, steps in cases:
            with self.subTest(name):
                self.place()
                for sub_command, payload in steps:
                    self.assertEqual(self.window(None, sub_command, payload), {"value": None})
                if name == "maximised":
                    wait_until(lambda: self.window(None, "isMaximized") == {"value": True}, what="the maximised window")
                before = self.inner_size(self.main)
                x, y = self.origin(self.main)
                self.drag(x + before[0] - 1 - 4, y + before[1] // 2, -80, 0)
                # Answered after the page's press had been handled; a resize would have begun by then.
                self.assertEqual(self.window(None, "isVisible"), {"value": True})
                time.sleep(0.5)
                self.assertEqual(self.inner_size(self.main), before)
                self.window(None, "unmaximize")
                wait_until(lambda: self.window(None, "isMaximized") == {"value": False}, what="the window unmaximised")
        self.assert_running()


class WebProcessEnd(WindowTestCase):
    def web_processes(self, pid):
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as file:
                    stat = file.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            if parent == pid and name.startswith("WebKitWebProces"):
                found.append(int(entry))
        return found

    def test_a_killed_web_process_is_reported_and_the_window_draws_its_page_again(self):
        get_started = self.page.find_by_text("button", "Get Started")
        self.save_screenshot(self.page, "welcome-before-crash.png", get_started)
        look = self.page.execute(MARKER_LOOK, self.page.element_argument(get_started))
        pid = self.page.program_pid()
        killed = wait_until(lambda: self.web_processes(pid), what="the window's web process")
        self.assertEqual(len(killed), 1)
        os.kill(killed[0], signal.SIGKILL)
        self.page.wait_for_stderr("web-process-terminated: window `main`, reason crashed; loading its page again\n")
        # WebDriver ends its session when the page's process dies, so the picture is the X server's,
        # checked against the same screen's marker as it stood before.
        wait_until(lambda: [p for p in self.web_processes(pid) if p not in killed], what="a new web process")
        path = os.path.join(os.environ.get("KESTROVA_ARTIFACTS") or self.home, "welcome-after-crash.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        problems = []

        def drawn_again():
            self.display.window_picture(self.main, path)
            problems[:] = [picture_problem(path, look)]
            return problems[0] is None
        try:
            wait_until(drawn_again, timeout=30, interval=0.3, what="the page drawn again")
        except TimeoutError:
            self.fail(f"welcome-after-crash.png: {problems[0]}")
        self.assertEqual(self.page.stderr().count("web-process-terminated"), 1)
        self.assert_running()
        self.assert_no_toolkit_lines()

    def test_a_web_process_that_keeps_ending_is_not_started_again_after_the_third_end_in_a_minute(self):
        pid = self.page.program_pid()
        reloading = "web-process-terminated: window `main`, reason crashed; loading its page again\n"
        killed = []
        for end in range(1, 4):
            with self.subTest(end=end):
                # One that has ended may be listed until it is reaped.
                (process,) = wait_until(lambda: [p for p in self.web_processes(pid) if p not in killed],
                                        what="the window's web process")
                # The engine itself starts again, unreported, a process that ends while it is starting.
                time.sleep(2)
                os.kill(process, signal.SIGKILL)
                killed.append(process)
                wait_until(lambda: self.page.stderr().count("web-process-terminated") == end,
                           what="the end reported")
        self.assertEqual(self.page.stderr().count(reloading), 2)
        self.assertIn("web-process-terminated: window `main`, reason crashed; it ended 3 times within 60 s, "
                      "so its page is not loaded again\n", self.page.stderr())
        # The line is written where the reload would be asked for; a process started all the same would
        # be there by now.
        time.sleep(1)
        self.assertEqual([p for p in self.web_processes(pid) if p not in killed], [])
        self.assertEqual(self.page.stderr().count("web-process-terminated"), 3)
        self.assertEqual(self.display.windows_named("Kestrova"), [self.main])
        self.assert_running()
        self.assert_no_toolkit_lines()


class WindowEvents(WindowTestCase):
    def listen(self, event):
        answer = call(self.page, "Event", {"cmd": "listen", "event": event, "windowLabel": None,
                                           "handler": "record:" + event})
        self.assertIn("value", answer)

    def test_a_listening_page_hears_its_window_resized_and_moved(self):
        for event in ("kestrova://resize", "kestrova://move"):
            self.listen(event)
        self.display.run("xdotool", "windowsize", str(self.main), "800", "600")
        wait_until(lambda: self.page.try_execute("return [innerWidth, innerHeight]") == [800, 600],
                   what="the page to see the new size")
        resized = wait_until(
            lambda: [r for r in records(self.page, "kestrova://resize") if r["payload"] == {"width": 800, "height": 600}],
            what="the resize record")
        self.assertEqual(resized[-1]["event"], "kestrova://resize")
        self.assertEqual(resized[-1]["windowLabel"], "main")
        self.display.run("xdotool", "windowmove", str(self.main), "200", "150")
        moved = wait_until(lambda: records(self.page, "kestrova://move"), what="the move record")
        self.assertEqual(set(moved[-1]["payload"]), {"x", "y"})

    def test_a_listening_page_hears_its_window_lose_and_regain_the_focus(self):
        wait_until(lambda: self.display.active_window_title() == "Kestrova", what="the first window active")
        for event in ("kestrova://focus", "kestrova://blur"):
            self.listen(event)
        self.open_second()
        wait_until(lambda: self.display.active_window_title() == "Second", what="the second window active")
        wait_until(lambda: records(self.page, "kestrova://blur"), what="the blur record")
        self.display.run("xdotool", "windowactivate", str(self.main))
        # The second window's own focus came first; the first window's is the one asked for.
        focused = wait_until(lambda: [record for record in records(self.page, "kestrova://focus")
                                      if record["windowLabel"] == "main"], what="the first window's focus record")
        self.assertEqual(focused[-1]["event"], "kestrova://focus")


if __name__ == "__main__":
    unittest.main()
