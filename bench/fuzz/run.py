"""Long runs of every fuzzer: each until it has executed at least `--runs` inputs, at most `--jobs` at
a time. Prints each target's executions and the total; fails on any finding (a crash, a leak, a
time-out, memory beyond libFuzzer's limit) or a run that stopped short.

    python3 bench/fuzz/run.py BUILD [--runs N] [--jobs J]

BUILD is a build folder configured with -DKESTROVA_FUZZ=ON and clang. The inputs each run finds
are kept in BUILD/bench-fuzz/TARGET/corpus for the next run; the committed seeds are only read.
A finding lands in BUILD/bench-fuzz/TARGET/ beside the run's log."""

import argparse
import concurrent.futures
import dataclasses
import os
import re
import subprocess
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


@dataclasses.dataclass(frozen=True)
class Target:
    name: str
    binary: str
    dictionary: str
    seeds: tuple = ()


TARGETS = (
    Target("kestrova_channel_fuzz", "fuzz/channel/kestrova_channel_fuzz", "fuzz/channel/channel.dict",
           ("fuzz/channel/corpus",)),
    Target("request_path_fuzzer", "fuzz/serving/request_path_fuzzer", "fuzz/serving/serving.dict"),
    Target("lookup_fuzzer", "fuzz/serving/lookup_fuzzer", "fuzz/serving/serving.dict"),
)

# libFuzzer's names for what it leaves behind when it finds something.
FINDING_PREFIXES = ("crash-", "leak-", "timeout-", "oom-", "slow-unit-")


@dataclasses.dataclass
class Outcome:
    target: Target
    folder: str
    executions: int
    seconds: float
    exit_code: int
    findings: list


def run(build, target, runs):
    folder = os.path.join(build, "bench-fuzz", target.name)
    corpus = os.path.join(folder, "corpus")
    os.makedirs(corpus, exist_ok=True)
    before = set(os.listdir(folder))
    command = [os.path.join(build, target.binary), f"-runs={runs}", "-timeout=10", "-print_final_stats=1",
               f"-artifact_prefix={folder}/", f"-dict={os.path.join(ROOT, target.dictionary)}", corpus,
               *(os.path.join(ROOT, seeds) for seeds in target.seeds)]
    started = time.monotonic()
    with open(os.path.join(folder, "log"), "w") as log:
        exit_code = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, cwd=folder).returncode
    seconds = time.monotonic() - started
    with open(os.path.join(folder, "log"), encoding="utf-8", errors="replace") as log:
        found = re.findall(r"^stat::number_of_executed_units:\s*(\d+)", log.read(), re.M)
    findings = sorted(name for name in set(os.listdir(folder)) - before if name.startswith(FINDING_PREFIXES))
    return Outcome(target, folder, int(found[-1]) if found else 0, seconds, exit_code, findings)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=10_000_000)
    parser.add_argument("--jobs", type=int, default=3)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    missing = [target.binary for target in TARGETS if not os.access(os.path.join(build, target.binary), os.X_OK)]
    if missing:
        sys.exit(f"not built in {build}: {', '.join(missing)}")

    print(f"{len(TARGETS)} targets, {options.runs:,} executions each, {options.jobs} at a time", flush=True)
    failed = False
    total = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = [pool.submit(run, build, target, options.runs) for target in TARGETS]
        for future in concurrent.futures.as_completed(futures):
            outcome = future.result()
            total += outcome.executions
            rate = outcome.executions / outcome.seconds if outcome.seconds else 0
            corpus = len(os.listdir(os.path.join(outcome.folder, "corpus")))
            print(f"{outcome.target.name}: {outcome.executions:,} executions in {outcome.seconds:,.0f} s "
                  f"({rate:,.0f}/s), {corpus} inputs in its corpus", flush=True)
            problems = []
            if outcome.exit_code != 0:
                problems.append(f"exit code {outcome.exit_code}")
            if outcome.findings:
                problems.append("found " + ", ".join(os.path.join(outcome.folder, name) for name in outcome.findings))
            if outcome.executions < options.runs:
                problems.append(f"stopped short of {options.runs:,} executions")
            if problems:
                failed = True
                print(f"  FAILED: {'; '.join(problems)} (log: {os.path.join(outcome.folder, 'log')})", flush=True)
    print(f"total: {total:,} executions")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
