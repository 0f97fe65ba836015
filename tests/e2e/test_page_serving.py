import unittest

from harness import ProgramTestCase, wait_until

FETCH = """
const [url, method, done] = arguments;
fetch(url, {method, body: method === 'POST' ? '{"target":"n8n"}' : undefined})
  .then(async answer => done({
      status: answer.status,
      type: answer.headers.get('Content-Type'),
      origin: answer.headers.get('Access-Control-Allow-Origin'),
      csp: answer.headers.get('Content-Security-Policy'),
      body: await answer.text()}))
  .catch(error => done({error: String(error)}));
"""


class PageServing(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()

    def fetch(self, path, method="GET"):
        return self.page.execute_async(FETCH, path, method)

    def test_the_page_files_arrive_with_their_types(self):
        self.assertEqual(self.page.url(), "kestrova://localhost/")
        script = self.page.execute("return document.querySelector('script[type=module]').getAttribute('src')")
        stylesheet = self.page.execute("return document.querySelector('link[rel=stylesheet]').getAttribute('href')")
        for path, content_type in (("/", "text/html"), (script, "text/javascript"), (stylesheet, "text/css")):
            with self.subTest(path=path):
                answer = self.fetch(path)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], content_type)
                self.assertEqual(answer["origin"], "kestrova://localhost")
                self.assertIsNone(answer["csp"])
        self.assertTrue(self.page.execute("return document.getElementById('root').children.length > 0"))

    def test_every_method_on_a_missing_path_gets_the_entry_document(self):
        entry = self.fetch("/")["body"]
        self.assertTrue(entry.startswith("<!doctype html>"))
        for method in ("GET", "POST", "PUT", "DELETE", "HEAD"):
            with self.subTest(method=method):
                path = f"api/{method.lower()}-probe"
                answer = self.fetch("/" + path, method)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], "text/html")
                self.assertEqual(answer["origin"], "kestrova://localhost")
                self.assertEqual(answer["body"], entry)
                line = f"Asset `{path}` not found; fallback to {path}.html\n"
                self.page.wait_for_stderr(line)
                self.assertEqual(self.page.stderr().count(line), 1)

    def test_a_reload_at_a_route_writes_its_line_and_shows_the_page_again(self):
        self.page.navigate("kestrova://localhost/dashboard")
        self.page.wait_for_stderr("Asset `dashboard` not found; fallback to dashboard.html\n")
        wait_until(lambda: self.page.try_execute("return document.getElementById('root').children.length > 0"),
                   what="the page to render")
        self.page.refresh()
        wait_until(lambda: self.page.stderr().count("Asset `dashboard` not found") == 2, what="the second line")
        wait_until(lambda: self.page.try_execute("return document.getElementById('root').children.length > 0"),
                   what="the page to render again")

    def test_the_local_file_scheme_answers_paths_outside_its_scope_without_content(self):
        # The page cannot read a cross-origin answer's status; it sees that an answer came (a request
        # left unanswered fails even without CORS) and that no byte of the file reaches it.
        opaque = self.page.execute_async("""
            const [done] = arguments;
            fetch('asset://localhost/etc/passwd', {mode: 'no-cors'})
              .then(answer => done({type: answer.type}), error => done({error: String(error)}));""")
        self.assertEqual(opaque, {"type": "opaque"})
        readable = self.fetch("asset://localhost/etc/passwd")
        self.assertIn("error", readable)
        self.assertNotIn("Asset `", self.page.stderr())


if __name__ == "__main__":
    unittest.main()
