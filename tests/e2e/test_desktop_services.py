import os
import platform
import signal
import subprocess
import tempfile
import time
import unittest

from builtin_calls import call, records
from harness import HERE, SYSTEM_PYTHON, ProgramTestCase, wait_until

SHORTCUT = "CommandOrControl+Shift+K"
SENTINEL, SENTINEL_KEYS = "Ctrl+Alt+Shift+S", "ctrl+alt+shift+s"


class DesktopServices(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()
        self.main_window()

    def clipboard_owned_outside(self, text, target="UTF8_STRING"):
        """Text, or bytes as they are, offered by xclip in the target's form of text."""
        data = text if isinstance(text, bytes) else text.encode()
        # In the foreground, so that it ends with the test and not only with the display.
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target], env=self.display.env(),
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(owner.wait)
        self.addCleanup(owner.terminate)
        owner.stdin.write(data)
        owner.stdin.close()
        wait_until(lambda: self.clipboard_bytes(target) == data, what="xclip to own the clipboard")

    def clipboard_bytes(self, target="UTF8_STRING"):
        try:
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target], env=self.display.env(),
                                    capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None

    def clipboard_text(self):
        data = self.clipboard_bytes()
        return None if data is None else data.decode()

    def test_the_clipboard_goes_both_ways_through_the_x_selection(self):
        for text in ("hello", "line one\nline two — ✓"):
            with self.subTest(written=text):
                self.assertEqual(call(self.page, "Clipboard", {"cmd": "writeText", "data": text}), {"value": None})
                wait_until(lambda: self.clipboard_text() == text, what="xclip to read the text")
        outside = "put there by xclip ✓"
        self.clipboard_owned_outside(outside)
        self.assertEqual(call(self.page, "Clipboard", {"cmd": "readText"}), {"value": outside})

    def test_a_text_with_u0000_is_refused_and_the_clipboard_keeps_what_it_held(self):
        self.assertEqual(call(self.page, "Clipboard", {"cmd": "writeText", "data": "kept"}), {"value": None})
        wait_until(lambda: self.clipboard_text() == "kept", what="xclip to read the text")
        for text in ("a\0b", "\0", "trailing\0"):
            with self.subTest(text=text):
                self.assertEqual(call(self.page, "Clipboard", {"cmd": "writeText", "data": text}),
                                 {"error": "invalid args `data` for command `writeText`: the text holds U+0000, "
                                           "where the system would cut it"})
                self.assertEqual(self.clipboard_text(), "kept")

    def test_what_the_clipboard_holds_is_read_whole_or_refused_with_a_text(self):
        not_utf8 = {"error": "the clipboard's text is not valid UTF-8"}
        cases = [
            (b"a\0b", "UTF8_STRING", {"value": "a\0b"}),
            ("caf\u00e9 \0 \u2713".encode(), "UTF8_STRING", {"value": "caf\u00e9 \0 \u2713"}),
            (b"a\xffb", "UTF8_STRING", not_utf8),
            (b"\xc3", "UTF8_STRING", not_utf8),
            ("Latin-1 caf\u00e9".encode("latin-1"), "UTF8_STRING", not_utf8),
            # Offered only in the older Latin-1 form, which GTK converts.
            ("Latin-1 caf\u00e9".encode("latin-1"), "STRING", {"value": "Latin-1 caf\u00e9"}),
        ]
        for data, target, expected in cases:
            with self.subTest(data=data, target=target):
                self.clipboard_owned_outside(data, target)
                self.assertEqual(call(self.page, "Clipboard", {"cmd": "readText"}), expected)
        self.assertEqual(self.page.stderr(), "")

    def test_a_clipboard_manager_that_never_answers_holds_up_no_call(self):
        manager = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "clipboard_manager.py")], env=self.display.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(manager.stdout.close)
        self.addCleanup(manager.wait)
        self.addCleanup(manager.kill)
        self.addCleanup(os.kill, manager.pid, signal.SIGCONT)
        self.assertEqual(manager.stdout.readline().strip(), "owned")
        os.kill(manager.pid, signal.SIGSTOP)
        for text in ("first", "second"):
            with self.subTest(text=text):
                started = time.monotonic()
                self.assertEqual(call(self.page, "Clipboard", {"cmd": "writeText", "data": text}), {"value": None})
                self.assertLess(time.monotonic() - started, 3)
                wait_until(lambda: self.clipboard_text() == text, what="xclip to read the text")

    def register_sentinel(self):
        """A shortcut pressed after keys that must call nothing: once its call has come, theirs would have."""
        self.assertEqual(call(self.page, "GlobalShortcut",
                              {"cmd": "register", "shortcut": SENTINEL, "handler": "record:sentinel"}),
                         {"value": None})

    def press_then_sentinel(self, *keys):
        count = len(records(self.page, "sentinel"))
        self.display.run("xdotool", "key", *keys, SENTINEL_KEYS)
        wait_until(lambda: len(records(self.page, "sentinel")) > count, what="the sentinel shortcut's call")

    def test_a_pressed_shortcut_reaches_the_page_until_it_is_unregistered(self):
        self.register_sentinel()
        register = {"cmd": "register", "shortcut": SHORTCUT, "handler": "record:shortcut"}
        self.assertEqual(call(self.page, "GlobalShortcut", register), {"value": None})
        self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "isRegistered", "shortcut": SHORTCUT}),
                         {"value": True})
        self.display.run("xdotool", "key", "ctrl+shift+k")
        self.assertEqual(wait_until(lambda: records(self.page, "shortcut"), what="the shortcut's call"), [SHORTCUT])
        # Other keys, and the same letter without all its modifiers, call nothing.
        self.press_then_sentinel("ctrl+k", "shift+k", "ctrl+shift+j")
        self.assertEqual(records(self.page, "shortcut"), [SHORTCUT])

        self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "unregister", "shortcut": SHORTCUT}),
                         {"value": None})
        self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "isRegistered", "shortcut": SHORTCUT}),
                         {"value": False})
        self.press_then_sentinel("ctrl+shift+k")
        self.assertEqual(records(self.page, "shortcut"), [SHORTCUT])
        # Free again once unregistered.
        self.assertEqual(call(self.page, "GlobalShortcut", register), {"value": None})

    def test_two_spellings_of_one_chord_are_one_registration(self):
        """Plus is the shifted level of the "=" key, so Ctrl+Plus and Ctrl+Shift+Plus are one press."""
        self.register_sentinel()
        cases = [("Ctrl+Plus", "Ctrl+Shift+Plus"), ("Ctrl+Shift+Plus", "Ctrl+Plus"), ("Plus", "Shift+Plus")]
        for number, (first, second) in enumerate(cases):
            with self.subTest(first=first, second=second):
                keys = "shift+equal" if first == "Plus" else "ctrl+shift+equal"
                first_name, second_name = f"first{number}", f"second{number}"
                self.assertEqual(call(self.page, "GlobalShortcut",
                                      {"cmd": "register", "shortcut": first, "handler": "record:" + first_name}),
                                 {"value": None})
                self.assertEqual(call(self.page, "GlobalShortcut",
                                      {"cmd": "register", "shortcut": second, "handler": "record:" + second_name}),
                                 {"error": f"the shortcut `{second}` is already registered"})
                self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "isRegistered", "shortcut": second}),
                                 {"value": True})
                self.press_then_sentinel(keys)
                self.assertEqual(records(self.page, first_name), [first])
                self.assertEqual(records(self.page, second_name), [])

                # The spelling registered first given back: the grab goes with it, and a press harms nothing.
                self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "unregister", "shortcut": first}),
                                 {"value": None})
                self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "isRegistered", "shortcut": second}),
                                 {"value": False})
                self.press_then_sentinel(keys)
                self.assertEqual(records(self.page, first_name), [first])
                self.assertEqual(records(self.page, second_name), [])

                self.assertEqual(call(self.page, "GlobalShortcut",
                                      {"cmd": "register", "shortcut": second, "handler": "record:" + second_name}),
                                 {"value": None})
                self.press_then_sentinel(keys)
                self.assertEqual(records(self.page, second_name), [second])
                self.assertEqual(call(self.page, "GlobalShortcut", {"cmd": "unregister", "shortcut": second}),
                                 {"value": None})
        self.assertFalse(self.page.has_exited())
        self.assertEqual(self.page.stderr(), "")

    def test_unparsable_and_duplicate_shortcuts_are_refused(self):
        self.assertEqual(call(self.page, "GlobalShortcut",
                              {"cmd": "register", "shortcut": SHORTCUT, "handler": "record:first"}), {"value": None})
        for shortcut in ("Control+Nope", "Shift+", "", "CommandOrControl+Shift+K+L", SHORTCUT):
            with self.subTest(shortcut=shortcut):
                answer = call(self.page, "GlobalShortcut",
                              {"cmd": "register", "shortcut": shortcut, "handler": "record:again"})
                self.assertIn("error", answer)
        # The first registration still holds.
        self.display.run("xdotool", "key", "ctrl+shift+k")
        wait_until(lambda: records(self.page, "first") == [SHORTCUT], what="the first handler's call")
        self.assertEqual(records(self.page, "again"), [])

    def test_a_key_the_keyboard_lacks_is_refused_quietly_and_a_shifted_symbol_registers(self):
        """F13 has no key code on this keyboard; Plus is the shifted level of the "=" key."""
        self.assertEqual(call(self.page, "GlobalShortcut",
                              {"cmd": "register", "shortcut": "F13", "handler": "record:f13"}),
                         {"error": "the shortcut `F13` cannot be registered: this keyboard has no `F13` key"})
        plus = "Ctrl+Shift+Plus"
        self.assertEqual(call(self.page, "GlobalShortcut",
                              {"cmd": "register", "shortcut": plus, "handler": "record:plus"}), {"value": None})
        self.display.run("xdotool", "key", "ctrl+shift+plus")
        self.assertEqual(wait_until(lambda: records(self.page, "plus"), what="the shortcut's call"), [plus])
        self.assertEqual(self.page.stderr(), "")

    def test_what_the_toolkit_would_refuse_is_answered_with_a_text_and_nothing_on_stderr(self):
        user_agent = "invalid window: invalid window userAgent: "
        line_break = user_agent + "it holds a line break, which a request header cannot carry"
        not_a_header = (user_agent + "the web view takes only products such as `Name/1.0` and comments in "
                        "parentheses, separated by spaces")
        cases = [
            ("Window", {"cmd": "createWebview", "data": {"label": "third", "userAgent": "Agent/1\r\nX-Extra: 1"}},
             line_break),
            ("Window", {"cmd": "createWebview", "data": {"label": "third", "userAgent": "Agent\n"}}, line_break),
            ("Window", {"cmd": "createWebview", "data": {"label": "third", "userAgent": "Agent "}}, not_a_header),
            ("Window", {"cmd": "createWebview", "data": {"label": "third", "userAgent": "Caf\u00e9/1"}},
             not_a_header),
            # The window manager's own grab.
            ("GlobalShortcut", {"cmd": "register", "shortcut": "Alt+F4", "handler": "record:close"},
             "the shortcut `Alt+F4` cannot be registered: the shortcut `<Alt>F4` is already taken"),
        ]
        for module, message, error in cases:
            with self.subTest(module=module, message=message):
                self.assertEqual(call(self.page, module, message), {"error": error})
        self.assertEqual(self.display.all_windows_named("third"), [])
        # What the engine takes, to its edges: a nested comment, a quoted parenthesis, Latin-1 in a comment.
        agent = "Agent/1 (a (nested) comment \\) caf\u00e9)\tOther/2"
        self.assertEqual(call(self.page, "Window", {"cmd": "createWebview",
                                                     "data": {"label": "fourth", "title": "fourth", "userAgent": agent}}),
                         {"value": None})
        wait_until(lambda: self.display.windows_named("fourth"), what="the window with the user agent")
        self.assertEqual(self.page.stderr(), "")

    def test_os_and_path_answers(self):
        home = os.path.expanduser("~")
        cases = [
            ("Os", {"cmd": "platform"}, "linux"),
            ("Os", {"cmd": "arch"}, platform.machine()),
            ("Os", {"cmd": "tempdir"}, tempfile.gettempdir()),
            ("Path", {"cmd": "join", "paths": ["a", "../b"]}, "b"),
            ("Path", {"cmd": "join", "paths": ["a", "b", "c"]}, os.path.join("a", "b", "c")),
            ("Path", {"cmd": "resolvePath", "directory": "home", "path": "x"}, os.path.join(home, "x")),
        ]
        for module, message, expected in cases:
            with self.subTest(module=module, message=message):
                self.assertEqual(call(self.page, module, message), {"value": expected})


if __name__ == "__main__":
    unittest.main()
