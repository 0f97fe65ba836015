import os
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


if __name__ == "__main__":
    unittest.main()
