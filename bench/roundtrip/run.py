"""Round trip page -> shell -> page: a program command against the bare engine's round trip.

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


def main(bare_program, rounds=3):
    with Display() as display:
        results = {"bare engine": [], "bare with registry": [], "kestrova command": []}
        for _ in range(rounds):
            results["bare engine"].append(measure(display, bare_program, BARE_CALL))
            results["bare with registry"].append(
                measure(display, bare_program, BARE_CALL, ["--callback-registry"]))
            results["kestrova command"].append(measure(display, None, PROGRAM_CALL))

    print(f"{'':20}{'median':>9}{'p99':>9}{'mean':>9}  (µs per call, best of {rounds} runs of 1,000 calls)")
    best = {}
    for name, runs in results.items():
        best[name] = {key: min(run[key] for run in runs) for key in ("median_us", "p99_us", "mean_us")}
        print(f"{name:20}" + "".join(f"{best[name][key]:9.0f}" for key in ("median_us", "p99_us", "mean_us")))
    for against in ("bare engine", "bare with registry"):
        ratio = {key: best["kestrova command"][key] / best[against][key] for key in best[against]}
        print(f"{'÷ ' + against:20}" + "".join(f"{ratio[key]:9.2f}" for key in ("median_us", "p99_us", "mean_us")))


if __name__ == "__main__":
    main(sys.argv[1])
