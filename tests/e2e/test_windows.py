import os
import time
import unittest

from builtin_calls import call, manage, records
from harness import ProgramTestCase, wait_until

SECOND = {"label": "second", "url": "index.html", "title": "Second", "width": 640, "height": 480}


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
