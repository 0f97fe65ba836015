"""The page's alerts, confirmations and notifications as the desktop sees them: native message boxes
and desktop notifications; the browser's own alert kept in frames; and how much a file chooser takes."""

import os
import time
import unittest

import builtin_calls
from harness import SYSTEM_PYTHON, BridgeTestCase, WebDriverError, wait_until

PLAIN_NOTIFICATIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plain_notifications.py")
MARKUP_BODY = "<u>under</u> & <b>bold</b>"

HEADING = "return document.querySelector('h1, h2') && document.querySelector('h1, h2').textContent"

def message(box):
    """The texts a box shows besides its title, which its layout may repeat."""
    return [text for text in box["texts"] if text != box["title"]]


class MessageBoxes(BridgeTestCase):
    def setUp(self):
        super().setUp()
        self.open_page()

    def test_test_connection_shows_its_error_in_a_box_while_the_page_stays_usable(self):
        self.page.navigate("kestrova://localhost/integrations")
        wait_until(lambda: self.page.try_execute(HEADING) == "Connect Your Tools", what="the connectors screen")
        toggles = self.page.find_all("button.rounded-full")
        self.page.click(toggles[0])
        self.page.click(self.page.find_by_text("button", "✅ Test Connection"))

        [box] = self.boxes(lambda boxes: len(boxes) == 1, "the error box")
        self.assertEqual(box["title"], "Kestrova")
        [text] = message(box)
        self.assertTrue(text.startswith("❌ Error testing n8n: "), box)
        self.assertEqual(box["buttons"], ["OK"])
        [window] = wait_until(self.box_windows, what="the box's window")
        self.assertEqual(self.display.transient_for(window), self.window)
        self.assertNotIn("_NET_WM_STATE_MODAL", self.display.wm_state(window))

        # The box holds nothing up: the next connector can be switched on and shows its fields.
        fields = len(self.page.find_all("input"))
        self.page.click(toggles[1])
        wait_until(lambda: len(self.page.find_all("input")) > fields, what="the second connector's fields")
        self.assertEqual(len(self.display.dialogs(self.pid)), 1)

        self.assertTrue(self.display.press(self.pid, "OK"))
        self.boxes(lambda boxes: boxes == [], "the box to close")
        self.assertEqual(self.page.execute(HEADING), "Connect Your Tools")

    def test_alerts_do_not_wait_and_show_one_box_each(self):
        self.assertEqual(self.page.execute("alert('first'); alert(42); return 'went on'"), "went on")
        boxes = self.boxes(lambda boxes: len(boxes) == 2, "two boxes")
        self.assertEqual(sorted(message(box) for box in boxes), [["42"], ["first"]])
        self.assertEqual({box["title"] for box in boxes}, {"Kestrova"})
        wait_until(lambda: len(self.box_windows()) == 2, what="two box windows")

        # Closed in the other order than they came.
        self.assertTrue(self.display.press(self.pid, "OK", "42"))
        [left] = self.boxes(lambda boxes: len(boxes) == 1, "one box left")
        self.assertEqual(message(left), ["first"])
        self.assertTrue(self.display.press(self.pid, "OK", "first"))
        self.boxes(lambda boxes: boxes == [], "no box")
        self.assertEqual(self.page.execute("return document.readyState"), "complete")

    def test_an_alert_without_a_text_throws_and_shows_nothing(self):
        for script in ("alert()", "alert(null)", "confirm()"):
            with self.subTest(script=script):
                thrown = self.page.execute(f"try {{ {script}; return null }} catch (error) {{ return String(error) }}")
                self.assertIsNotNone(thrown)
        # Boxes come in the order of the calls; the one after the failed calls is the only one.
        self.page.execute("alert('after them')")
        boxes = self.boxes(lambda boxes: any(message(box) == ["after them"] for box in boxes), "the later box")
        self.assertEqual(len(boxes), 1, boxes)

    def test_a_long_text_is_cut_and_its_box_fits_on_the_screen_and_holds_no_call_up(self):
        # The box shows the start of the text, up to this many characters, then an ellipsis.
        shown = 3000
        width, height = self.display.size
        for name, unit, count in (("3 MB of words", "long ", 600000),
                                  ("one word of 100,000 letters", "x", 100000),
                                  ("50,000 short lines", "a\n", 50000),
                                  ("100,000 letters of two bytes each", "é", 100000)):
            with self.subTest(name):
                self.page.execute("alert(arguments[0].repeat(arguments[1]))", unit, count)
                started = time.monotonic()
                answer = builtin_calls.call(self.page, "App", {"cmd": "getAppName"}, limit=60)
                waited = time.monotonic() - started
                self.assertEqual(answer, {"value": "Kestrova"})
                self.assertLess(waited, 2, "the call waited for the box")
                [box] = self.boxes(lambda boxes: len(boxes) == 1, "the box")
                [text] = message(box)
                self.assertTrue(text == (unit * count)[:shown] + "…", f"{len(text)} characters: {text[-40:]!r}")
                [window] = wait_until(self.box_windows, what="the box's window")
                info = self.display.window_info(window)
                left, top = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
                self.assertTrue(0 <= left and left + int(info["Width"]) <= width and
                                0 <= top and top + int(info["Height"]) <= height, info)
                self.assertTrue(self.display.press(self.pid, "OK"))
                self.boxes(lambda boxes: boxes == [], "the box to close")
        self.assertEqual(self.page.stderr(), "")

    def test_confirm_answers_a_promise_true_for_ok_and_false_otherwise(self):
        for answer, expected in (("OK", True), ("Cancel", False), ("Escape", False)):
            with self.subTest(answer=answer):
                question = f"Proceed with {answer}?"
                self.assertTrue(self.page.execute("""
                    window.__confirmed = [];
                    const pending = confirm(arguments[0]);
                    pending.then(value => window.__confirmed.push(value));
                    return pending instanceof Promise && !!pending;""", question))
                [box] = self.boxes(lambda boxes: len(boxes) == 1, "the question")
                self.assertEqual(box["title"], "Kestrova")
                self.assertEqual(message(box), [question])
                self.assertEqual(sorted(box["buttons"]), ["Cancel", "OK"])
                if answer == "Escape":
                    [window] = wait_until(self.box_windows, what="the question's window")
                    self.display.run("xdotool", "windowactivate", "--sync", str(window))
                    self.display.run("xdotool", "key", "Escape")
                else:
                    self.assertTrue(self.display.press(self.pid, answer, question))
                wait_until(lambda: self.page.execute("return window.__confirmed") == [expected],
                           what=f"the answer {expected}")
                self.boxes(lambda boxes: boxes == [], "the question to close")

    def test_an_answer_after_a_reload_is_dropped_not_run_in_the_new_page(self):
        self.page.execute("window.__answered = []; confirm('Still there?').then(v => window.__answered.push(v))")
        self.boxes(lambda boxes: len(boxes) == 1, "the question")
        self.page.execute("location.reload()")
        wait_until(lambda: self.page.try_execute(
            "return window.__answered === undefined && document.readyState === 'complete' || null"),
            what="the reloaded page")
        self.page.execute("""
            window.__warned = [];
            console.warn = (...parts) => window.__warned.push(parts.join(' '));""")
        self.assertTrue(self.display.press(self.pid, "OK", "Still there?"))
        self.boxes(lambda boxes: boxes == [], "the question to close")
        # Answered after the box's, so it comes after anything the box's answer could have run.
        self.assertEqual(self.builtin("App", {"cmd": "getAppVersion"}), {"value": "1.0.0"})
        self.assertEqual(self.page.execute("return window.__warned"), [])
        self.assertIsNone(self.page.execute("return window.__answered || null"))


# Opens a chooser with `filters` filters of `extensions` extensions each; its answer goes to
# window.__chosen.
OPEN_WITH_FILTERS = """
const [filters, extensions] = arguments;
const list = [];
for (let index = 0; index < filters; index++)
  list.push({name: 'N'.repeat(1000) + index, extensions: Array.from({length: extensions}, (_, n) => 'e' + n)});
window.__chosen = [];
window.__KESTROVA_INVOKE__('builtin', {__module: 'Dialog', message: {cmd: 'openDialog', options: {filters: list}}})
  .then(value => window.__chosen.push({value}), error => window.__chosen.push({error: String(error)}));
"""


class ChooserFilters(BridgeTestCase):
    def choosers(self):
        return [int(window) for window in self.display.run(
            "xdotool", "search", "--onlyvisible", "--pid", str(self.pid), check=False).stdout.split()
            if int(window) != self.window]

    def test_a_chooser_at_its_bound_of_filters_holds_no_call_up_and_more_are_refused(self):
        self.open_page()
        self.page.execute(OPEN_WITH_FILTERS, 100, 100)
        [chooser] = wait_until(self.choosers, what="the chooser")
        started = time.monotonic()
        self.assertEqual(builtin_calls.call(self.page, "App", {"cmd": "getAppName"}, limit=60),
                         {"value": "Kestrova"})
        self.assertLess(time.monotonic() - started, 2, "the call waited for the chooser")
        self.display.run("xdotool", "windowactivate", "--sync", str(chooser))
        self.display.run("xdotool", "key", "Escape")
        self.assertEqual(wait_until(lambda: self.page.execute("return window.__chosen"), what="the answer"),
                         [{"value": None}])

        self.page.execute(OPEN_WITH_FILTERS, 20000, 1)
        [refusal] = wait_until(lambda: self.page.execute("return window.__chosen"), what="the refusal")
        self.assertEqual(refusal, {"error": "invalid args `options.filters` for command `openDialog`: 20000 "
                                            "filters, more than the 100 a chooser takes"})
        self.assertEqual(self.choosers(), [])
        self.assertEqual(builtin_calls.call(self.page, "App", {"cmd": "getAppName"}), {"value": "Kestrova"})


class Notifications(BridgeTestCase):
    def test_a_notification_reaches_the_desktop_notification_service(self):
        self.open_page()
        capabilities = self.display.run(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetCapabilities").stdout
        # The service reads bodies as markup, so the page's text goes to it escaped, to be shown as typed.
        self.assertIn('"body-markup"', capabilities)
        for script, summary, body in (
                ("new Notification('Build finished', {body: 'All 12 steps passed'})", "Build finished",
                 "All 12 steps passed"),
                ("new Notification('Title only')", "Title only", ""),
                ("new Notification('Markup', {body: '<u>under</u> & <b>bold</b> \\'q\\' \"d\"'})", "Markup",
                 "&lt;u&gt;under&lt;/u&gt; &amp; &lt;b&gt;bold&lt;/b&gt; &apos;q&apos; &quot;d&quot;")):
            with self.subTest(summary=summary):
                self.page.execute(script)
                sent = wait_until(lambda: [call for call in self.display.notifications()
                                           if call["summary"] == summary], what="the Notify call")
                self.assertEqual([(call["app_name"], call["body"]) for call in sent], [("com.kestrova.app", body)])
        self.assertEqual(self.page.execute("const options = {body: 'b'}; new Notification('t', options); "
                                           "return [options.title, Object.isFrozen(options)]"), ["t", True])

    def test_a_service_that_shows_plain_text_gets_the_body_as_typed(self):
        self.display.replace_notification_service([SYSTEM_PYTHON, PLAIN_NOTIFICATIONS])
        self.open_page()
        self.page.execute("new Notification('Plain', {body: arguments[0]})", MARKUP_BODY)
        sent = wait_until(lambda: [call for call in self.display.notifications() if call["summary"] == "Plain"],
                          what="the Notify call")
        self.assertEqual([call["body"] for call in sent], [MARKUP_BODY])


class Subframes(BridgeTestCase):
    def test_a_frame_keeps_the_browsers_own_alert(self):
        self.open_page()
        self.page.execute("""
            const frame = document.createElement('iframe');
            frame.id = 'frame';
            frame.srcdoc = '<p>inside</p>';
            document.body.append(frame);""")
        wait_until(lambda: self.page.execute(
            "return document.getElementById('frame').contentDocument.readyState") == "complete", what="the frame")
        self.page.execute("const frame = document.getElementById('frame').contentWindow; "
                          "frame.setTimeout(() => frame.alert('from the frame'), 0);")
        text = wait_until(lambda: self.alert_text(), what="the browser's alert")
        self.assertEqual(text, "from the frame")
        self.assertEqual(self.display.dialogs(self.pid), [])
        self.page.command("POST", "/alert/accept", {})
        self.assertIsNone(self.alert_text())

    def alert_text(self):
        try:
            return self.page.command("GET", "/alert/text")
        except WebDriverError:
            return None


if __name__ == "__main__":
    unittest.main()
