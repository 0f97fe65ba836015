import os
import shutil
import tempfile
import time
import unittest

from harness import ProgramTestCase, wait_until

# Bodies that hold a blob, which the web view cannot hand to a scheme handler.
BLOB_BODIES = {
    "blob": "new Blob(['abc'])",
    "empty blob": "new Blob([])",
    "file": "new File(['abc'], 'notes.txt', {type: 'text/plain'})",
    "form data with a blob": "(() => { const form = new FormData(); form.append('part', new Blob(['abc'])); return form; })()",
}

POST_BODY = """
const [url, body, mode, done] = arguments;
fetch(url, {method: 'POST', body: eval(body), mode})
  .then(async answer => done({status: answer.status, type: answer.type, body: await answer.text()}))
  .catch(error => done({error: String(error)}));
"""


class RequestBodies(ProgramTestCase):
    def test_blob_bodies_on_both_schemes_are_answered_and_the_program_lives(self):
        page = self.session()
        page.wait_loaded()
        entry = page.execute_async(POST_BODY, "/", "'{}'", "cors")["body"]
        line = "Asset `api/test-connector` not found; fallback to api/test-connector.html\n"
        for name, body in BLOB_BODIES.items():
            with self.subTest(body=name, scheme="kestrova"):
                lines_before = page.stderr().count(line)
                answer = page.execute_async(POST_BODY, "kestrova://localhost/api/test-connector", body, "cors")
                self.assertEqual(answer, {"status": 200, "type": "basic", "body": entry})
                wait_until(lambda: page.stderr().count(line) == lines_before + 1, what="the missing-asset line")
            with self.subTest(body=name, scheme="asset"):
                # Cross-origin without CORS the page sees only that an answer came.
                answer = page.execute_async(POST_BODY, "asset://localhost/tmp/upload", body, "no-cors")
                self.assertEqual(answer, {"status": 0, "type": "opaque", "body": ""})
        os.kill(page.program_pid(), 0)
        self.assertEqual(page.execute("return document.readyState"), "complete")


# Posts a message text as it stands through the page's message handler, with <NUL> and <LONE> made
# here into U+0000 and a lone surrogate. A page cannot key such a text (only the bridge's own
# serialiser writes the key), so the text is judged by the reader first and by the key check after.
# Gives where the text's first U+0000 or lone surrogate stands.
POST_RAW = """
const [text] = arguments;
const raw = text.replaceAll('<NUL>', String.fromCharCode(0)).replaceAll('<LONE>', String.fromCharCode(0xD800));
window.__seen = [];
console.error = (...texts) => window.__seen.push(['error', ...texts]);
window.webkit.messageHandlers.ipc.postMessage(raw);
return raw.search(/[\\u0000\\uD800]/);
"""

MESSAGE = '{"cmd":"set_tray_icon","callback":1,"error":2,"iconPath":"PATH"}'
CONTROL_CHARACTER = "control character (\\u0000-\\u001F) found while parsing a string"
MISSING_KEY_LINE = "Dropped a page message: it arrived without the invocation key.\n"


class PostedTexts(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()

    def test_every_character_of_a_posted_text_reaches_the_reader(self):
        # Cut at the special character, each of these would be a valid message.
        for what, text, reason in (
            ("U+0000 after the message", MESSAGE + "<NUL> this is not JSON", "trailing characters"),
            ("a lone surrogate after the message", MESSAGE + "<LONE> this is not JSON", "trailing characters"),
            ("U+0000 inside a string", MESSAGE.replace("PATH", "a<NUL>b"), CONTROL_CHARACTER),
        ):
            with self.subTest(what):
                special = self.page.execute(POST_RAW, text)
                seen = wait_until(lambda: self.page.try_execute("return window.__seen.length ? window.__seen : null"),
                                  what="the console error")
                # Columns count from 1; the text before the special character is ASCII.
                self.assertEqual(seen, [["error", f"JSON error: {reason} at line 1 column {special + 1}"]])
        self.assertEqual(self.page.stdout(), "")
        self.assertNotIn("invocation key", self.page.stderr())

    def test_a_lone_surrogate_inside_a_string_does_not_stop_the_reader(self):
        # Read whole, the text is a message without the key: dropped by the key check, not the reader.
        self.page.execute(POST_RAW, MESSAGE.replace("PATH", "a<LONE>b"))
        self.page.wait_for_stderr(MISSING_KEY_LINE)
        self.assertEqual(self.page.try_execute("return window.__seen"), [])
        self.assertEqual(self.page.stdout(), "")


class PortOnTheOrigin(ProgramTestCase):
    def test_a_page_at_an_address_with_a_port_is_served_by_its_path(self):
        page = self.session()
        page.wait_loaded()
        page.navigate("kestrova://localhost:8080/dashboard")
        page.wait_for_stderr("Asset `dashboard` not found; fallback to dashboard.html\n")
        # The page's script and stylesheet are found under the same address, so the page renders.
        wait_until(lambda: page.try_execute("return document.getElementById('root').children.length > 0"),
                   what="the page to render")
        self.assertEqual(page.url(), "kestrova://localhost:8080/dashboard")
        self.assertNotIn("8080", page.stderr())


class RelativeDataHome(ProgramTestCase):
    def test_a_relative_xdg_data_home_is_ignored_for_the_default(self):
        start_folder = tempfile.mkdtemp(prefix="kestrova-start-")
        self.addCleanup(shutil.rmtree, start_folder, True)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(start_folder)
        run = self.start(home="relative/share", env={"HOME": self.home})
        self.main_window()
        wait_until(lambda: os.path.isdir(os.path.join(self.home, ".local", "share", "com.kestrova.app")),
                   what="the data folder under the home folder")
        self.display.close_window("Kestrova")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(os.listdir(start_folder), [])


INVOKE = """
const [command, done] = arguments;
window.__KESTROVA_INVOKE__(command, {}).then(value => done({value}), error => done({error}));
"""


class TrayPosition(ProgramTestCase):
    def position(self, window):
        info = self.display.window_info(window)
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    def test_hiding_and_showing_keep_the_position_the_window_was_moved_to(self):
        page = self.session()
        page.wait_loaded()
        window = self.main_window()
        placed = self.position(window)
        target = (placed[0] + 137, placed[1] + 61)
        self.display.run("xdotool", "windowmove", str(window), str(target[0]), str(target[1]))
        moved = wait_until(lambda: self.position(window) != placed and self.position(window),
                           what="the window to move")
        self.assertEqual(page.execute_async(INVOKE, "minimize_to_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsUnMapped", what="the window to unmap")
        self.assertEqual(page.execute_async(INVOKE, "restore_from_tray"), {"value": None})
        wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable", what="the window to map")
        # Back where it was moved to, and it stays there once the window manager has placed it.
        wait_until(lambda: self.position(window) == moved, what="the window at its moved position")
        for _ in range(10):
            self.assertEqual(self.position(window), moved)
            time.sleep(0.05)


class IconLink(ProgramTestCase):
    def test_the_icon_links_address_gets_the_entry_document_as_svg(self):
        # The web view never asks for it itself (WebKitGTK skips icon links on our scheme, with a favicon
        # database or without), so the page does, and the line is the only one.
        page = self.session()
        page.wait_loaded()
        answer = page.execute_async("""
            const [done] = arguments;
            const link = document.querySelector('link[rel=icon]');
            fetch(link.href).then(async answer => done({
                href: link.getAttribute('href'), status: answer.status,
                type: answer.headers.get('Content-Type'), body: await answer.text()}));""")
        entry = page.execute_async("const [done] = arguments; fetch('/').then(a => a.text()).then(done)")
        self.assertEqual(answer, {"href": "/kestrova.svg", "status": 200, "type": "image/svg+xml", "body": entry})
        line = "Asset `kestrova.svg` not found; fallback to kestrova.svg.html\n"
        page.wait_for_stderr(line)
        self.assertEqual(page.stderr(), line)


if __name__ == "__main__":
    unittest.main()
