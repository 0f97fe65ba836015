"""Round trip page -> shell -> page: a program command against the bare engine's round trips.

Both programs are started by WebKitWebDriver; the loops run in the page and time themselves."""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import Display, Session  # noqa: E402

MEASURE = open(os.path.join(HERE, "measure.js")).read()
LOOP = MEASURE + """
const done = arguments[arguments.length - 1];
measureRoundTrips(%s, 50, 20).then(done);
"""
BARE_CALL = "window.__bareCall"
PROGRAM_CALL = "() => window.__KESTROVA_INVOKE__('restore_from_tray')"


def measure(display, program, call, args=()):
    session = Session(display, tempfile.mkdtemp(prefix="kestrova-bench-"), program=program, args=list(args))
    try:
        session.wait_loaded()
        return session.execute_async(LOOP % call, timeout=120)
    finally:
        session.close()


# The program's protocol split into its parts, then the program itself.
VARIANTS = (
    ("smallest round trip", "--mode=smallest"),
    ("fresh script per answer, no registry", "--mode=fresh-script"),
    ("registry, one function (id, answer)", "--mode=registry-function"),
    ("registry, fresh script per answer", "--mode=registry-fresh-script"),
    ("registry, answered through the message's reply", "--mode=registry-reply"),
)
BARE_PROTOCOL = "registry, fresh script per answer"
PROGRAM = "kestrova command"
KEYS = ("median_us", "p99_us", "mean_us")


def main(bare_program, rounds=3):
    with Display() as display:
        results = {name: [] for name, _ in VARIANTS}
        results[PROGRAM] = []
        for _ in range(rounds):
            for name, mode in VARIANTS:
                results[name].append(measure(display, bare_program, BARE_CALL, [mode]))
            results[PROGRAM].append(measure(display, None, PROGRAM_CALL))

    width = 50
    print(f"{'':{width}}{'median':>9}{'p99':>9}{'mean':>9}  (µs per call, best of {rounds} runs of 1,000 calls)")
    best = {}
    for name, runs in results.items():
        best[name] = {key: min(run[key] for run in runs) for key in KEYS}
        spread = " ".join(f"{run['mean_us']:.0f}" for run in runs)
        print(f"{name:{width}}" + "".join(f"{best[name][key]:9.0f}" for key in KEYS) + f"   means of the runs: {spread}")
    for against in (VARIANTS[0][0], BARE_PROTOCOL):
        ratio = {key: best[PROGRAM][key] / best[against][key] for key in KEYS}
        print(f"{'program ÷ ' + against:{width}}" + "".join(f"{ratio[key]:9.2f}" for key in KEYS))


if __name__ == "__main__":
    main(sys.argv[1])
