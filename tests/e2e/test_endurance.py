"""Many page messages and fetches in a row, of every kind the page can send: each is answered or
refused as it would be alone, the refusals write their lines and nothing else reaches the program's
output, the window keeps answering, and the program's memory comes back to where it was.

The short form runs with the other tests; KESTROVA_ENDURANCE=long runs the long one
(scripts/bench.sh endurance). KESTROVA_ENDURANCE_SEED repeats a run's random choices."""

import collections
import dataclasses
import os
import random
import re
import time
import unittest
import urllib.parse

from harness import ProgramTestCase, wait_until

LONG = os.environ.get("KESTROVA_ENDURANCE") == "long"
MESSAGES = 100_000 if LONG else 10_000
FETCHES = 10_000 if LONG else 1_000
MESSAGE_BATCH = 500
FETCH_BATCH = 250
# The first batches carry one text of 1 MB of each kind, so that the memory read after them has seen
# every kind; later, every LARGE_INTERVAL-th batch carries one.
WARM_UP_BATCHES = 4
LARGE_INTERVAL = 4
# Growth of the program's resident memory over the run, after the warm-up.
RSS_GROWTH_LIMIT = 0.05
# A call made after a batch must still be answered about as fast as one in a quiet page; the limit
# leaves room for a machine busy with other tests.
PROMPT_MS = 3000
# A batch whose answers have not all come by then has lost some; it stays below the driver's own
# script time-out of 30 s.
ANSWER_LIMIT_MS = 20_000

MISSING_KEY_LINE = "Dropped a page message: it arrived without the invocation key.\n"
WRONG_KEY_LINE = "Dropped a page message: it carried a wrong invocation key.\n"
LEFT_OUT = re.compile(r"^Dropped a page message: (\d+) more such lines from window `main` were left out\.\n$")
Z85_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"
METHODS = ("GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH")


@dataclasses.dataclass(frozen=True)
class Kind:
    """One kind of page message. `answer(n)` is what the page's promise settles to, or None for a text
    posted raw, which gets no answer; the other fields are what else the message must cause."""
    weight: int
    answer: object = None
    stdout: object = None
    stderr: str = None
    json_error: bool = False
    large: bool = False


def rejected(text):
    return lambda n: ["rejected", text(n)]


def resolved(value):
    return lambda n: ["resolved", value]


KINDS = {
    "restore": Kind(12, resolved(None)),
    "minimize": Kind(1, resolved(None)),
    "tray_icon": Kind(10, resolved(None), stdout=lambda n: f"Setting tray icon: /icons/tray-{n}.png\n"),
    "app_name": Kind(12, resolved("Kestrova")),
    "platform": Kind(8, resolved("linux")),
    "unknown_builtin_command": Kind(6, rejected(lambda n: f"unknown command `missing{n}` of the `App` module")),
    "unknown_module": Kind(6, rejected(
        lambda n: f"The `Missing{n}` module is not enabled. You must enable one of its APIs in the allowlist.")),
    "unknown_command": Kind(6, rejected(lambda n: f"command missing_{n} not found")),
    "unknown_plugin": Kind(3, rejected(lambda n: f"plugin store{n} not found")),
    "bad_text": Kind(12, json_error=True),
    "missing_key": Kind(12, stderr=MISSING_KEY_LINE),
    "wrong_key": Kind(12, stderr=WRONG_KEY_LINE),
    "large_command": Kind(0, resolved(None), large=True),
    "large_builtin": Kind(0, resolved("Kestrova"), large=True),
    "large_bad_text": Kind(0, json_error=True, large=True),
    "large_missing_key": Kind(0, stderr=MISSING_KEY_LINE, large=True),
}
SMALL_KINDS = [name for name, kind in KINDS.items() if not kind.large]
LARGE_KINDS = [name for name, kind in KINDS.items() if kind.large]

# Sends a batch of messages at once and gives back what each promise settled to (null for a text
# posted raw). The refused messages carry callback numbers that no page function has.
SEND_BATCH = r"""
const [plan, limit, done] = arguments;
const large = plan.some(([kind]) => kind.startsWith('large_')) ? 'x'.repeat(1 << 20) : '';
const settle = promise => promise.then(value => ['resolved', value === undefined ? null : value],
                                       error => ['rejected', String(error)]);
const invoke = (command, args) => settle(window.__KESTROVA_INVOKE__(command, args));
const builtin = (module, message) => invoke('builtin', {__module: module, message});
const post = text => { window.ipc.postMessage(text); return null; };
const refused = (n, extra) =>
  JSON.stringify(Object.assign({cmd: 'set_tray_icon', callback: 1, error: 2, iconPath: `/refused/${n}`}, extra));
const BAD_TEXTS = ['', '{', 'not json', '[1, 2]', '"text"', '{"cmd": 1, "callback": 1, "error": 2}',
  '{"cmd": "restore_from_tray"}', '{"cmd": "a", "cmd": "b", "callback": 1, "error": 2}',
  '{"cmd": "restore_from_tray", "callback": -1, "error": 2}', '\ud800', '{"cmd": "x"} trailing'];
const SEND = {
  restore: () => invoke('restore_from_tray'),
  minimize: () => invoke('minimize_to_tray'),
  tray_icon: n => invoke('set_tray_icon', {iconPath: `/icons/tray-${n}.png`}),
  app_name: () => builtin('App', {cmd: 'getAppName'}),
  platform: () => builtin('Os', {cmd: 'platform'}),
  unknown_builtin_command: n => builtin('App', {cmd: `missing${n}`}),
  unknown_module: n => builtin(`Missing${n}`, {cmd: 'getAppName'}),
  unknown_command: n => invoke(`missing_${n}`),
  unknown_plugin: n => invoke(`plugin:store${n}|save`),
  bad_text: n => post(BAD_TEXTS[n % BAD_TEXTS.length]),
  missing_key: n => post(refused(n, {})),
  wrong_key: (n, key) => post(refused(n, {__invokeKey: key})),
  large_command: () => invoke('restore_from_tray', {padding: large}),
  large_builtin: () => builtin('App', {cmd: 'getAppName', padding: large}),
  large_bad_text: () => post('[' + large),
  large_missing_key: () => post(JSON.stringify({cmd: 'restore_from_tray', callback: 1, error: 2, padding: large})),
};
const started = performance.now();
const pending = new Set(plan.keys());
const calls = plan.map(([kind, n, key], index) => {
  const call = SEND[kind](n, key);
  if (call === null) pending.delete(index);
  else call.then(() => pending.delete(index));
  return call;
});
// An answer that never comes shows as such rather than as the driver's time-out.
const timer = setTimeout(() => done({unanswered: [...pending].map(index => plan[index])}), limit);
Promise.all(calls).then(outcomes => { clearTimeout(timer); done({outcomes, ms: performance.now() - started}); });
"""

# One call on its own, timed in the page.
TIMED_CALL = """
const [done] = arguments;
const started = performance.now();
window.__KESTROVA_INVOKE__('restore_from_tray')
  .then(value => done({value, ms: performance.now() - started}), error => done({error: String(error)}));
"""

# Keeps the page's console errors: those of texts that are no message, and any other.
CATCH_CONSOLE_ERRORS = """
window.__jsonErrors = 0;
window.__otherErrors = [];
console.error = (...texts) => {
  const text = String(texts[0]);
  if (text.startsWith('JSON error: ')) window.__jsonErrors++;
  else window.__otherErrors.push(texts.map(String));
};
"""

# Sends a batch of fetches at once. Each answer is [status, content type, "entry" when the body is
# the entry document, else the body's length], or ["failed", reason].
FETCH_BATCH_SCRIPT = """
const [plan, entry, limit, done] = arguments;
const pending = new Set(plan.keys());
const timer = setTimeout(() => done({unanswered: [...pending].map(index => plan[index])}), limit);
Promise.all(plan.map(([method, path, body], index) =>
  fetch(path, {method, body: body === null ? undefined : body})
    .then(async answer => {
      const text = await answer.text();
      return [answer.status, answer.headers.get('Content-Type'), text === entry ? 'entry' : text.length];
    }, error => ['failed', String(error)])
    .finally(() => pending.delete(index))))
  .then(answers => { clearTimeout(timer); done({answers}); });
"""

FETCH_TEXT = """
const [path, done] = arguments;
fetch(path).then(answer => answer.text()).then(done, error => done(null));
"""

# The length as the page counts it, in UTF-16 units.
FETCH_LENGTH = """
const [path, done] = arguments;
fetch(path).then(answer => answer.text()).then(text => done(text.length), error => done(null));
"""

HEADING = "return document.querySelector('h1, h2') && document.querySelector('h1, h2').textContent"


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


def settled_resident_kib(pid, steady=1.0, limit=10.0):
    """VmRSS once it has held still for `steady` seconds. Right after a batch it still holds the
    batch's garbage (several MB with the large texts), which the engine frees within about a second
    of going idle."""
    deadline = time.monotonic() + limit
    value, since = resident_kib(pid), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        now = resident_kib(pid)
        if now != value:
            value, since = now, time.monotonic()
        elif time.monotonic() - since >= steady:
            break
    return value


def message_plan(rng, batch_index, first_number):
    """One batch: [kind, number, wrong key or None]. The numbers make every message's texts its own."""
    kinds = rng.choices(SMALL_KINDS, weights=[KINDS[name].weight for name in SMALL_KINDS], k=MESSAGE_BATCH)
    if batch_index < WARM_UP_BATCHES:
        kinds[rng.randrange(MESSAGE_BATCH)] = LARGE_KINDS[batch_index % len(LARGE_KINDS)]
    elif batch_index % LARGE_INTERVAL == 0:
        kinds[rng.randrange(MESSAGE_BATCH)] = rng.choice(LARGE_KINDS)
    plan = []
    for offset, kind in enumerate(kinds):
        key = "".join(rng.choices(Z85_ALPHABET, k=20)) if kind == "wrong_key" else None
        plan.append([kind, first_number + offset, key])
    return plan


def random_segment(rng):
    if rng.random() < 0.1:
        return rng.choice(("café", "日本語", "naïve word", "Ω"))
    return "".join(rng.choices("abcdefghijklmnopqrstuvwxyz0123456789-_", k=rng.randint(1, 12)))


def random_miss(rng):
    """A path that names no file, as the page writes it, and as the program's line names it."""
    segments = [random_segment(rng) for _ in range(rng.randint(1, 4))]
    named = "/".join(segments)
    path = "/" + "/".join(urllib.parse.quote(segment, safe="") for segment in segments)
    if rng.random() < 0.2:
        path += "/"
    if rng.random() < 0.2:
        path += f"?page={rng.randint(0, 99)}&sort=name"
    if rng.random() < 0.1:
        path += "#section"
    return path, named


class Endurance(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.seed = int(os.environ.get("KESTROVA_ENDURANCE_SEED") or time.time_ns() % 1_000_000)
        self.rng = random.Random(self.seed)
        self.page = self.session()
        self.page.wait_loaded()
        self.pid = self.page.program_pid()
        self.main_window()
        # What start-up wrote; the run must add only its own lines to it.
        self.stdout_before = self.page.stdout()
        self.stderr_before = self.page.stderr()

    def output_since_start(self, text, before):
        self.assertTrue(text.startswith(before), f"seed {self.seed}: the output before the run changed")
        return collections.Counter(text[len(before):].splitlines(keepends=True))

    def test_many_messages_of_every_kind_are_each_answered_or_refused_once(self):
        self.page.execute(CATCH_CONSOLE_ERRORS)
        stdout_lines, stderr_lines = collections.Counter(), collections.Counter()
        json_errors, sent, large, slowest_call = 0, 0, 0, 0.0
        rss_before = None
        started = time.monotonic()
        batches = MESSAGES // MESSAGE_BATCH
        for index in range(batches):
            plan = message_plan(self.rng, index, sent)
            result = self.page.execute_async(SEND_BATCH, plan, ANSWER_LIMIT_MS, timeout=120)
            self.assertNotIn("unanswered", result, f"seed {self.seed}, batch {index}")
            for (kind_name, number, _), outcome in zip(plan, result["outcomes"]):
                kind = KINDS[kind_name]
                expected = kind.answer(number) if kind.answer else None
                self.assertEqual(outcome, expected, f"seed {self.seed}, batch {index}: {kind_name} {number}")
                if kind.stdout:
                    stdout_lines[kind.stdout(number)] += 1
                if kind.stderr:
                    stderr_lines[kind.stderr] += 1
                json_errors += kind.json_error
                large += kind.large
            sent += len(plan)

            # The batch may end minimized; the timed call shows the window again.
            call = self.page.execute_async(TIMED_CALL)
            self.assertEqual(call["value"], None, f"seed {self.seed}, after batch {index}")
            slowest_call = max(slowest_call, call["ms"])
            self.assertLess(call["ms"], PROMPT_MS, f"seed {self.seed}: a call after batch {index} waited")
            if index == WARM_UP_BATCHES - 1:
                waited = time.monotonic()
                rss_before = settled_resident_kib(self.pid)
                started += time.monotonic() - waited
        elapsed = time.monotonic() - started
        rss_after = settled_resident_kib(self.pid)

        # The texts that are no message are answered on the console, by a script of their own.
        wait_until(lambda: self.page.execute("return window.__jsonErrors") >= json_errors, timeout=30,
                   what="the console errors")
        self.assertEqual(self.page.execute("return window.__jsonErrors"), json_errors, f"seed {self.seed}")
        self.assertEqual(self.page.execute("return window.__otherErrors"), [], f"seed {self.seed}")
        # A few refusals a second get their line, the rest are counted once the window's second ends.
        def refusals():
            written = self.output_since_start(self.page.stderr(), self.stderr_before)
            counted = collections.Counter()
            for line, times in list(written.items()):
                match = LEFT_OUT.match(line)
                if match:
                    counted[line] = times
                    del written[line]
            return written, sum(int(LEFT_OUT.match(line).group(1)) * times for line, times in counted.items())
        wait_until(lambda: sum(refusals()[0].values()) + refusals()[1] >= sum(stderr_lines.values()), timeout=30,
                   what="the refusals' lines")
        written, counted = refusals()
        self.assertEqual(sum(written.values()) + counted, sum(stderr_lines.values()), f"seed {self.seed}")
        for line, times in written.items():
            self.assertLessEqual(times, stderr_lines[line], f"seed {self.seed}: {line!r}")
        self.assertEqual(self.output_since_start(self.page.stdout(), self.stdout_before), stdout_lines,
                         f"seed {self.seed}")

        growth = (rss_after - rss_before) / rss_before
        print(f"\n{sent} messages ({large} of 1 MB, {json_errors} no message, {sum(stderr_lines.values())} "
              f"without the key) in {elapsed:.1f} s; slowest call after a batch {slowest_call:.0f} ms; "
              f"VmRSS {rss_before} kB after the warm-up, {rss_after} kB at the end ({growth:+.1%}); seed {self.seed}")
        self.assertLessEqual(growth, RSS_GROWTH_LIMIT, f"seed {self.seed}: VmRSS {rss_before} -> {rss_after} kB")

        # The window is on the screen and its page still follows a click.
        wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable", what="the window to map")
        self.page.click(self.page.find_by_text("button", "Get Started"))
        wait_until(lambda: self.page.try_execute(HEADING) == "Choose Your Mode", what="the next screen")

    def test_many_fetches_of_random_paths_and_methods_are_each_answered(self):
        entry = self.page.execute_async(FETCH_TEXT, "/")
        self.assertTrue(entry.startswith("<!doctype html>"))
        files = {"/": ("text/html", "entry"), "/index.html": ("text/html", "entry")}
        script = self.page.execute("return document.querySelector('script[type=module]').getAttribute('src')")
        stylesheet = self.page.execute("return document.querySelector('link[rel=stylesheet]').getAttribute('href')")
        for path, content_type in ((script, "text/javascript"), (stylesheet, "text/css")):
            files[path] = (content_type, self.page.execute_async(FETCH_LENGTH, path))

        misses = collections.Counter()
        started = time.monotonic()
        for index in range(FETCHES // FETCH_BATCH):
            plan, expected = [], []
            for _ in range(FETCH_BATCH):
                method = self.rng.choice(METHODS)
                body = None if method in ("GET", "HEAD") or self.rng.random() < 0.5 else '{"target":"n8n"}'
                if self.rng.random() < 0.1:
                    path = self.rng.choice(sorted(files))
                    content_type, answer = files[path]
                else:
                    path, named = random_miss(self.rng)
                    content_type, answer = "text/html", "entry"
                    misses[f"Asset `{named}` not found; fallback to {named}.html\n"] += 1
                plan.append([method, path, body])
                expected.append([200, content_type, answer])
            result = self.page.execute_async(FETCH_BATCH_SCRIPT, plan, entry, ANSWER_LIMIT_MS, timeout=120)
            self.assertNotIn("unanswered", result, f"seed {self.seed}, batch {index}")
            for request, answer, wanted in zip(plan, result["answers"], expected):
                self.assertEqual(answer, wanted, f"seed {self.seed}, batch {index}: {request}")
        elapsed = time.monotonic() - started

        wait_until(lambda: sum(self.output_since_start(self.page.stderr(), self.stderr_before).values())
                   >= sum(misses.values()), timeout=30, what="the misses' lines")
        self.assertEqual(self.output_since_start(self.page.stderr(), self.stderr_before), misses,
                         f"seed {self.seed}")
        self.assertEqual(self.page.stdout(), self.stdout_before)
        self.assertEqual(self.page.execute_async(TIMED_CALL)["value"], None)
        print(f"\n{FETCHES} fetches ({sum(misses.values())} misses) in {elapsed:.1f} s; seed {self.seed}")


if __name__ == "__main__":
    unittest.main()
