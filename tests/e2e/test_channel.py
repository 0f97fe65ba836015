import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from builtin_calls import call
from harness import SYSTEM_PYTHON, LoopbackSite, ProgramTestCase, wait_until

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")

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

# Pages of a site outside the application, as a user's own page could open in a second window or
# place in a frame. They report what they find to the server they came from.
REPORT = """
function report(kind, value) {
  return fetch('/report', {method: 'POST', body: JSON.stringify({kind, value})});
}
// The bridge's globals: those named __KESTROVA..., and any named by a UUID, as the event entry is.
function bridgeGlobals() {
  return Object.getOwnPropertyNames(window).filter(name => name.startsWith('__KESTROVA')
    || /^[0-9a-f]{8}-[0-9a-f]{4}-/.test(name));
}
// Whatever a script of the shell would call first, should one run here: the JSON reader (events, file
// drags) and the console (an answer that finds no callback). Each call is kept with what it was given
// and the source of the script that made it. A resize of the window, which reaches the page after
// every script sent before it, reports them.
const ran = [];
const parse = JSON.parse;
JSON.parse = function parseHook(text) {
  ran.push(['JSON.parse', String(text), String(parseHook.caller)]);
  return parse.apply(this, arguments);
};
for (const kind of ['warn', 'error', 'log']) {
  const own = console[kind];
  console[kind] = function consoleHook(...texts) {
    ran.push([kind, texts.join(' '), String(consoleHook.caller)]);
    return own.apply(this, texts);
  };
}
let resized = 0;
window.addEventListener('resize', () => { report('sentinel', {ran, count: ++resized}); });
"""

SECOND_WINDOW_PAGE = """<!doctype html><title>Outside</title><script>""" + REPORT + """
window.onerror = (message) => { report('error', String(message)); };
const texts = [];
// Everything the page can put itself in front of: the serialiser, every object's toJSON and key
// field, and the handlers' own postMessage.
const stringify = JSON.stringify;
JSON.stringify = function (...args) { texts.push(stringify(args[0]) || ''); return stringify.apply(this, args); };
let inside = false;
Object.prototype.toJSON = function () {
  if (!inside) { inside = true; try { texts.push(stringify(this)); } finally { inside = false; } }
  return this;
};
Object.defineProperty(Object.prototype, '__invokeKey', {set(value) { texts.push(String(value)); }, configurable: true});
const handlers = window.webkit && window.webkit.messageHandlers;
for (const name of ['ipc', 'ipcCall']) {
  const handler = handlers && handlers[name];
  if (!handler) continue;
  const prototype = Object.getPrototypeOf(handler);
  const own = prototype.postMessage;
  prototype.postMessage = function (text) { texts.push(String(text)); return own.call(this, text); };
}
// Every function of the bridge, called with a message of the page's own.
const stampers = [];
for (const name of bridgeGlobals()) {
  if (typeof window[name] !== 'function') continue;
  try {
    window[name]({cmd: 'set_tray_icon', callback: 1, error: 2, iconPath: '/from-outside-window'});
  } catch (error) {}
  stampers.push(name);
}
const keys = texts.map(text => (text.match(/"__invokeKey":"([^"]{20})"/) || [])[1]).filter(Boolean);
report('found', {globals: bridgeGlobals(), ipc: typeof window.__KESTROVA_IPC__,
                 invoke: typeof window.__KESTROVA_INVOKE__, keys});
</script>"""

FRAME_PAGE = """<!doctype html><script>""" + REPORT + """
(async () => {
  const stolen = await (await fetch('/key')).text();
  const key = stolen || 'A'.repeat(20);
  const handlers = window.webkit.messageHandlers;
  const messages = [
    {cmd: 'set_tray_icon', callback: 1, error: 2, iconPath: '/from-frame', __invokeKey: key},
    {cmd: 'builtin', callback: 3, error: 4, __invokeKey: key, __module: 'Window',
     message: {cmd: 'manage', data: {label: 'main', cmd: {type: 'setTitle', payload: 'Taken over'}}}},
  ];
  for (const message of messages) {
    handlers.ipc.postMessage(JSON.stringify(message));
    if (handlers.ipcCall) handlers.ipcCall.postMessage(JSON.stringify(message));
    window.ipc.postMessage(JSON.stringify(message));
  }
  let reached = 'no';
  try { reached = typeof window.top.__KESTROVA_IPC__; } catch (error) { reached = 'refused'; }
  report('frame', {globals: bridgeGlobals(), top: reached, key: Boolean(stolen)});
})();
</script>"""


HOOKS_PAGE = """<!doctype html><title>Outside</title><script>""" + REPORT + """
report('hooked', bridgeGlobals());
</script>"""


FLOOD = 20_000
FLOOD_PAGE = """<!doctype html><title>Flood</title><script>""" + REPORT + """
const handler = window.webkit.messageHandlers.ipc;
for (let i = 0; i < %d; i++) handler.postMessage('{"cmd":"x","callback":1,"error":2}');
report('flooded', true);
</script>""" % FLOOD


class OutsideSite(LoopbackSite):
    """The outside pages' server; /key serves the key a page found, for its frame to try."""

    def __init__(self):
        super().__init__({"/x.html": SECOND_WINDOW_PAGE, "/frame.html": FRAME_PAGE, "/hooks.html": HOOKS_PAGE,
                          "/flood.html": FLOOD_PAGE})
        self.key = ""

    @property
    def key(self):
        return self.pages["/key"][1]

    @key.setter
    def key(self, key):
        self.pages["/key"] = ("text/plain", key)


EMIT = "window.__KESTROVA_INVOKE__('builtin', {__module: 'Event', message: arguments[0]})"

LISTEN_ALL = """
const [event, done] = arguments;
window.__heard = [];
const handler = window.__KESTROVA__.transformCallback(data => window.__heard.push(data));
window.__KESTROVA_INVOKE__('builtin', {__module: 'Event', message: {cmd: 'listen', event, handler}})
  .then(() => done(true), error => done(String(error)));
"""


class OutsidePages(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.site = OutsideSite()
        self.addCleanup(self.site.close)
        self.page = self.session()
        self.page.wait_loaded()
        self.main_window()
        second = {"label": "second", "url": self.site.address + "/x.html", "title": "Outside",
                  "width": 500, "height": 400}
        self.assertEqual(call(self.page, "Window", {"cmd": "createWebview", "data": second}), {"value": None})
        [self.found] = wait_until(lambda: self.site.reported("found") or self.site.reported("error"),
                                  what="the outside page's report")

    def test_an_outside_page_finds_nothing_that_stamps_a_key_and_its_frame_gets_nothing_run(self):
        self.assertEqual(self.found["keys"], [])
        self.assertEqual((self.found["ipc"], self.found["invoke"]), ("undefined", "undefined"))
        self.assertFalse([name for name in self.found["globals"] if name in ("__KESTROVA_IPC__", "__KESTROVA__")])

        # A frame of that site in the main window posts keyed messages with any key the page found.
        self.site.key = (self.found["keys"] or [""])[0]
        self.page.execute("const frame = document.createElement('iframe'); frame.src = arguments[0];"
                          "document.body.append(frame);", self.site.address + "/frame.html")
        [frame] = wait_until(lambda: self.site.reported("frame"), what="the frame's report")
        self.assertEqual(frame["top"], "refused")
        self.assertFalse([name for name in frame["globals"] if name in ("__KESTROVA_IPC__", "__KESTROVA__")])
        # Each of its messages is dropped at the key check, a few of them with a line, the rest
        # counted; none runs.
        wait_until(lambda: "2 more such lines from window `main` were left out." in self.page.stderr(),
                   what="the count of the key check's lines left out")
        self.assertEqual(call(self.page, "Window", {"cmd": "manage", "data": {"cmd": {"type": "title"}}}),
                         {"value": "Kestrova"})
        self.assertNotIn("from-", self.page.stdout())

    def outside_window(self):
        return wait_until(lambda: self.display.windows_named("Outside"), what="the outside window")[0]

    def sentinel(self, window_id):
        """What the outside page in `window_id` had seen run once a resize reached it, which comes
        after every script the shell sent it before."""
        before = len(self.site.reported("sentinel"))
        self.sizes = getattr(self, "sizes", 0) + 1
        self.display.run("xdotool", "windowsize", str(window_id), str(500 + 20 * self.sizes), "400")
        wait_until(lambda: len(self.site.reported("sentinel")) > before, what="the resize in the outside page")
        return max(self.site.reported("sentinel"), key=lambda seen: seen["count"])["ran"]

    def test_an_outside_page_has_no_event_entry_and_receives_no_event_targeted_or_not(self):
        self.assertEqual([name for name in self.found["globals"] if not name.startswith("__KESTROVA")], [])
        self.assertIs(self.page.execute_async(LISTEN_ALL, "token-saved"), True)
        for target in (None, "second", "main"):
            with self.subTest(target=target):
                self.page.execute(EMIT, {"cmd": "emit", "event": "token-saved", "windowLabel": target,
                                         "payload": {"botToken": "123:SECRET"}})
        heard = wait_until(lambda: len(self.page.execute("return window.__heard")) == 2
                           and self.page.execute("return window.__heard"), what="the main page's events")
        self.assertEqual([event["windowLabel"] for event in heard], [None, "main"])
        self.assertEqual(self.sentinel(self.outside_window()), [])

    def test_a_drop_on_an_outside_page_hands_over_nothing_and_tells_nobody(self):
        folder = tempfile.mkdtemp(prefix="kestrova-dropped-")
        self.addCleanup(shutil.rmtree, folder, True)
        dropped = os.path.join(folder, "secret.txt")
        with open(dropped, "w") as file:
            file.write("the user's own\n")
        outside = self.outside_window()
        self.display.run("xdotool", "windowmove", "--sync", str(outside), "500", "300")
        source = subprocess.Popen([SYSTEM_PYTHON, DRAG_SOURCE, dropped], env=self.display.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(source.stdout.close)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        source_window = wait_until(lambda: self.display.windows_named("Drag source"), what="the drag source")[0]
        self.display.run("xdotool", "windowraise", str(outside))
        x, y = self.display.window_position(source_window)
        target = self.display.window_position(outside)
        self.display.run("xdotool", "mousemove", str(x + 40), str(y + 40), "mousedown", "1")
        time.sleep(0.2)
        path = [(x + 40 + step * 3, y + 40 + step * 3) for step in range(1, 20)]
        path += [(path[-1][0] + (target[0] + 250 - path[-1][0]) * step // 10,
                  path[-1][1] + (target[1] + 200 - path[-1][1]) * step // 10) for step in range(1, 11)]
        for point in path:
            self.display.run("xdotool", "mousemove", *map(str, point))
            time.sleep(0.04)
        time.sleep(0.3)
        self.display.run("xdotool", "mouseup", "1")
        # The source hears of the end of the drag once the window has taken the drop.
        self.assertEqual(source.stdout.readline(), "dropped\n")
        self.assertEqual(self.sentinel(outside), [])
        self.assertEqual(call(self.page, "Fs", {"cmd": "readTextFile", "path": dropped}),
                         {"error": f"path not allowed on the configured scope: {dropped}"})

    def test_an_answer_whose_document_has_gone_is_dropped_not_run_in_the_outside_page_now_shown(self):
        main = self.main_window()
        self.page.execute("confirm('Delete everything?')")
        self.boxes(lambda boxes: len(boxes) == 1, "the question")
        self.page.execute("location.href = arguments[0]", self.site.address + "/hooks.html")
        wait_until(lambda: self.site.reported("hooked"), what="the outside page in the main window")
        self.assertTrue(self.display.press(self.page.program_pid(), "OK", "Delete everything?"))
        self.boxes(lambda boxes: boxes == [], "the question to close")
        self.assertEqual(self.sentinel(main), [])

    def test_a_flood_of_messages_without_the_key_writes_a_few_lines_and_counts_the_rest(self):
        before = len(self.page.stderr())
        flood = {"label": "flood", "url": self.site.address + "/flood.html", "title": "Flood",
                 "width": 300, "height": 200}
        self.assertEqual(call(self.page, "Window", {"cmd": "createWebview", "data": flood}), {"value": None})
        wait_until(lambda: self.site.reported("flooded"), what="the flood")
        pattern = re.compile(r"^Dropped a page message: (\d+) more such lines from window `flood` were left out\.$")

        def written():
            lines = self.page.stderr()[before:].splitlines()
            counted = sum(int(match.group(1)) for match in map(pattern.match, lines) if match)
            return [line for line in lines if not pattern.match(line)], counted
        # The last count comes when the window's second ends.
        wait_until(lambda: len(written()[0]) + written()[1] == FLOOD, what="every message written or counted")
        lines, _ = written()
        self.assertEqual(set(lines), {MISSING_KEY_LINE.strip()})
        self.assertLess(len(lines), 100)

    def boxes(self, condition, what):
        return self.display.wait_for_dialogs(self.page.program_pid(), condition, what=what)


if __name__ == "__main__":
    unittest.main()
