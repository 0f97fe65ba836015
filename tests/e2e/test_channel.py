import json
import unittest

from harness import ProgramTestCase, wait_until

MISSING_KEY_LINE = "Dropped a page message: it arrived without the invocation key.\n"
WRONG_KEY_LINE = "Dropped a page message: it carried a wrong invocation key.\n"

INVOKE = """
const [command, args, done] = arguments;
window.__KESTROVA_INVOKE__(command, args)
  .then(value => done({value}), error => done({error}));
"""

CATCH_CONSOLE = """
window.__seen = [];
console.error = (...texts) => window.__seen.push(['error', ...texts]);
console.warn = (...texts) => window.__seen.push(['warn', ...texts]);
"""


class Channel(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()

    def invoke(self, command, args=None):
        return self.page.execute_async(INVOKE, command, args or {})

    def post(self, text):
        self.page.execute("window.ipc.postMessage(arguments[0])", text)

    def test_messages_without_the_right_key_are_dropped_with_a_line(self):
        self.page.execute(CATCH_CONSOLE)
        self.page.execute("window._71 = value => window.__seen.push(['answered', value])")
        message = {"cmd": "set_tray_icon", "callback": 71, "error": 71, "iconPath": "/x.png"}
        self.post(json.dumps(message))
        self.page.wait_for_stderr(MISSING_KEY_LINE)
        self.post(json.dumps(dict(message, __invokeKey="A" * 20)))
        self.page.wait_for_stderr(WRONG_KEY_LINE)
        # An answer would come before the next message is read, so a later call's answer proves none came.
        self.assertEqual(self.invoke("set_tray_icon", {"iconPath": "/y.png"}), {"value": None})
        self.assertEqual(self.page.execute("return window.__seen"), [])
        self.assertEqual(self.page.stdout(), "Setting tray icon: /y.png\n")

    def test_a_text_that_is_no_message_gives_a_console_error(self):
        self.page.execute(CATCH_CONSOLE)
        self.post("")
        seen = wait_until(lambda: self.page.try_execute("return window.__seen"), what="the console error")
        self.assertEqual(seen[0][0], "error")
        self.assertTrue(seen[0][1].startswith("JSON error: "))
        self.assertTrue(seen[0][1].endswith(" at line 1 column 0"))
        self.assertNotIn("invocation key", self.page.stderr())

    def test_set_tray_icon_prints_its_line_and_resolves_to_null(self):
        self.assertEqual(self.invoke("set_tray_icon", {"iconPath": "C:\\icons\\tray.ico"}), {"value": None})
        self.assertEqual(self.page.stdout(), "Setting tray icon: C:\\icons\\tray.ico\n")
        self.assertEqual(self.invoke("set_tray_icon", {"icon_path": "x"}),
                         {"error": "invalid args `iconPath` for command `set_tray_icon`: "
                                   "command set_tray_icon missing required key iconPath"})

    def test_minimize_unmaps_and_restore_maps_the_window_again_as_the_active_one(self):
        self.main_window()
        self.assertEqual(self.invoke("minimize_to_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsUnMapped", what="the window to unmap")
        self.assertEqual(self.invoke("restore_from_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable", what="the window to map")
        wait_until(lambda: self.display.active_window_title() == "Kestrova", what="the window to be active")

    def test_unknown_and_plugin_commands_are_rejected(self):
        self.assertEqual(self.invoke("Set_Tray_Icon"), {"error": "command Set_Tray_Icon not found"})
        self.assertEqual(self.invoke("plugin:store|save"), {"error": "plugin store not found"})
        self.assertEqual(self.invoke("plugin:"), {"error": "plugin  not found"})

    def test_a_page_off_the_origin_is_rejected_with_the_scope_text(self):
        self.page.navigate("data:text/html,<p>elsewhere</p>")
        wait_until(lambda: self.page.try_execute("return location.protocol") == "data:", what="the new document")
        self.page.wait_loaded()
        wait_until(lambda: self.page.try_execute("return typeof window.__KESTROVA_INVOKE__") == "function",
                   what="the bridge in the new document")
        answer = self.invoke("set_tray_icon", {"iconPath": "x"})
        self.assertEqual(answer, {"error": "Scope not defined for window `main` and URL `data:text/html,<p>elsewhere</p>`. "
                                           "Pages outside the application origin may send commands only under a "
                                           "remote-access scope; see \"Remote access scopes\" and \"Security "
                                           "configuration\" in the Kestrova shell documentation."})
        self.assertEqual(self.page.stdout(), "")
        # The page-loaded notice of that page is accepted and answered by nothing.
        self.assertNotIn("invocation key", self.page.stderr())


if __name__ == "__main__":
    unittest.main()
