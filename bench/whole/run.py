"""The whole program against the bare engine: WebKitGTK's own MiniBrowser showing the same built page
from a loopback server, on the same virtual display in the same run.

Everything is measured from outside, as a person would see it: a start counts from the moment the
process is created until the blue "Get Started" button stands on the screen, read from the display's
pixels; the screens are walked with clicks at the buttons found there. No WebDriver is involved.

    python3 bench/whole/run.py BUILD_FOLDER [--rounds N] [--idle-seconds S] [--only startup,memory,...]

The program is BUILD_FOLDER/kestrova and the page BUILD_FOLDER's source tree web/dist."""

import argparse
import contextlib
import glob
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Display, wait_until  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
DMABUF_VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"

# Colours of the page's stylesheet (Tailwind's blue-600 and gray-300).
BLUE = "2563eb"
GRAY_300 = "d1d5db"
# "Get Started" is 672 pixels wide and 60 high at this window size; half its width in one row and
# most of its height means the button has been drawn, not just begun.
BUTTON_RUN = 200
BUTTON_ROWS = 50
# The dashboard's active tab is the only wide blue block narrower than the side bar.
SIDEBAR_WIDTH = 256

START_TIMEOUT_MS = 30000
SETTLE_SECONDS = 3.0
# MiniBrowser opens at 1024 by 768 with a 38-pixel tool bar; for the memory figures its web view is
# given the program's 1200 by 800, since the view's size decides the size of what it draws into.
MINIBROWSER_TOOLBAR = 38
VIEW_SIZE = (1200, 800)


def median(values):
    return statistics.median(values) if values else float("nan")


class Bench:
    def __init__(self, build, display, work):
        self.build = build
        self.display = display
        self.work = work
        self.program = os.path.join(build, "kestrova")
        self.probe = os.path.join(build, "bench", "whole", "kestrova_screen_probe")
        self.shim = os.path.join(build, "bench", "whole", "libkestrova_variant_shim.so")
        self.server = None
        self.url = None

    # The loopback server for the bare engine.
    def serve(self):
        port_file = os.path.join(self.work, "port")
        self.server = subprocess.Popen([sys.executable, os.path.join(HERE, "serve.py"),
                                        os.path.join(ROOT, "web", "dist"), port_file])
        wait_until(lambda: os.path.exists(port_file), what="the page server")
        with open(port_file) as file:
            self.url = f"http://127.0.0.1:{file.read().strip()}/"

    def stop_serving(self):
        if self.server:
            self.server.terminate()
            self.server.wait(10)

    def target(self, name):
        """The command line of a target; each keeps its own profile folders through the runs, as a
        user's would be."""
        return [self.program] if name == "kestrova" else [MINIBROWSER, self.url]

    def environment(self, name, dmabuf, extra=None):
        profile = os.path.join(self.work, "profile-" + name)
        env = self.display.env(XDG_DATA_HOME=os.path.join(profile, "data"),
                               XDG_CACHE_HOME=os.path.join(profile, "cache"),
                               XDG_CONFIG_HOME=os.path.join(profile, "config"))
        # Set either way: left unset, the program switches the renderer off and MiniBrowser keeps it.
        env[DMABUF_VARIABLE] = DMABUF_VALUES[dmabuf]
        env.update(extra or {})
        return env

    def launch(self, name, dmabuf, extra=None):
        """Starts a target and waits for the welcome screen; returns the Running target."""
        self.display.run("xdotool", "mousemove", "0", "0")
        # Whatever an earlier run left must be gone from the screen first.
        wait_until(lambda: self.display.run(self.probe, "find", BLUE, str(BUTTON_RUN), str(BUTTON_ROWS), "0",
                                            check=False).returncode == 1, what="a clear screen")
        extra = dict(extra or {})
        # The preloaded library is for the target alone, not for the probe that starts it.
        preload = ["env", "LD_PRELOAD=" + extra.pop("LD_PRELOAD")] if "LD_PRELOAD" in extra else []
        command = [self.probe, "start", BLUE, str(BUTTON_RUN), str(BUTTON_ROWS), str(START_TIMEOUT_MS), "--",
                   *preload, *self.target(name)]
        probe = subprocess.Popen(command, env=self.environment(name, dmabuf, extra), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        words = probe.stdout.readline().split()
        if len(words) < 4 or words[0] != "drawn":
            running = Running(probe, int(words[-1]) if words else None, None)
            running.stop()
            raise RuntimeError(f"{name} showed no welcome screen: {' '.join(words)}")
        return Running(probe, int(words[3]), float(words[1]))

    def resize_minibrowser(self):
        self.display.run("xdotool", "search", "--onlyvisible", "--class", "MiniBrowser", "windowsize",
                         str(VIEW_SIZE[0]), str(VIEW_SIZE[1] + MINIBROWSER_TOOLBAR))

    # The clicks through all five screens, at the buttons as the screen shows them.
    def find(self, colour, run=BUTTON_RUN, rows=BUTTON_ROWS, timeout_ms=10000):
        result = self.display.run(self.probe, "find", colour, str(run), str(rows), str(timeout_ms), check=False)
        if result.returncode != 0:
            raise RuntimeError(f"no {colour} block on the screen")
        return [int(word) for word in result.stdout.split()]

    def click(self, x, y):
        self.display.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        # A pointer left over a button would turn it to its hover colour.
        self.display.run("xdotool", "mousemove", "0", "0")

    def find_now(self, colour, rows=BUTTON_ROWS):
        result = self.display.run(self.probe, "find", colour, str(BUTTON_RUN), str(rows), "0", check=False)
        return [int(word) for word in result.stdout.split()] if result.returncode == 0 else None

    def press(self, block):
        """Clicks the middle of a blue button and waits until the screen no longer shows it there."""
        x, y, width, height = block
        self.click(x + width // 2, y + height // 2)
        wait_until(lambda: self.find_now(BLUE) != block, timeout=10, what="the next screen")

    def walk_screens(self):
        # Welcome: "Get Started".
        self.press(self.find(BLUE))
        # Mode choice: the disabled "Continue" is grey; the mode cards stand just above it.
        x, y, width, height = self.find(GRAY_300)
        self.click(x + 60, y - 80)
        self.press(self.find(BLUE))
        # Telegram setup: the token field's border is the topmost grey line; "Save" turns blue once it
        # holds a text.
        field = wait_until(lambda: self.display.run(self.probe, "top", GRAY_300, "300", check=False).stdout.split(),
                           what="the token field")
        x, y, width = [int(word) for word in field]
        self.click(x + width // 2, y + 20)
        self.display.run("xdotool", "type", "123456:token")
        self.press(self.find(BLUE))
        # Connectors: "Test & Finish".
        self.press(self.find(BLUE))
        # Dashboard: its active tab, the only blue block narrower than the side bar; its label splits it
        # into shorter blocks.
        wait_until(lambda: (self.find_now(BLUE, rows=8) or [0, 0, SIDEBAR_WIDTH])[2] < SIDEBAR_WIDTH, timeout=10,
                   what="the dashboard")


class Running:
    def __init__(self, probe, pid, start_ms):
        self.probe = probe
        self.pid = pid
        self.start_ms = start_ms

    def processes(self):
        """The target's process and its descendants (the engine's web and network processes)."""
        children = {}
        for stat in glob.glob("/proc/[0-9]*/stat"):
            with contextlib.suppress(OSError, ValueError, IndexError):
                with open(stat) as file:
                    text = file.read()
                fields = text[text.rindex(")") + 2:].split()
                children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
        found, queue = [], [self.pid]
        while queue:
            pid = queue.pop(0)
            found.append(pid)
            queue.extend(children.get(pid, []))
        return found

    def stop(self):
        pids = self.processes() if self.pid else []
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.probe.wait(10)
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self.probe.wait()


def process_kind(pid):
    with open(f"/proc/{pid}/comm") as file:
        comm = file.read().strip()
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    if comm.startswith("WebKitGPUProces"):
        return "gpu"
    return "own"


def read_fields(path, names):
    values = {}
    with open(path) as file:
        for line in file:
            key, _, rest = line.partition(":")
            if key in names:
                values[key] = int(rest.split()[0])
    return values


def memory_of(pid):
    """RSS, its anonymous part and PSS of one process, in KiB."""
    status = read_fields(f"/proc/{pid}/status", {"VmRSS", "RssAnon"})
    rollup = read_fields(f"/proc/{pid}/smaps_rollup", {"Pss"})
    return {"rss": status["VmRSS"], "anon": status["RssAnon"], "pss": rollup["Pss"]}


def memory_by_kind(running):
    """Memory per process kind; several web processes are added up."""
    totals = {}
    for pid in running.processes():
        with contextlib.suppress(OSError, KeyError):
            kind = process_kind(pid)
            figures = memory_of(pid)
            entry = totals.setdefault(kind, {"rss": 0, "anon": 0, "pss": 0, "count": 0})
            for key, value in figures.items():
                entry[key] += value
            entry["count"] += 1
    return totals


def thread_activity(pid):
    """Per thread: its name, processor time in nanoseconds and context switches."""
    threads = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        with contextlib.suppress(OSError, KeyError):
            with open(os.path.join(task, "comm")) as file:
                name = file.read().strip()
            with open(os.path.join(task, "schedstat")) as file:
                cpu_ns = int(file.read().split()[0])
            switches = read_fields(os.path.join(task, "status"),
                                   {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"})
            threads[int(os.path.basename(task))] = (name, cpu_ns, sum(switches.values()))
    return threads


# x86-64 system calls a thread waits in, and which argument holds the timeout in milliseconds.
WAITS = {7: ("poll", 2), 271: ("ppoll", 2), 232: ("epoll_wait", 3), 281: ("epoll_pwait", 3)}


def main_thread_wait(pid):
    """What the main thread waits in, read from /proc without stopping it: a poll with no timeout
    (-1) means that its loop has no timer pending."""
    try:
        with open(f"/proc/{pid}/syscall") as file:
            words = file.read().split()
    except OSError as error:
        return f"unreadable ({error.strerror})"
    if not words or words[0] in ("running", "-1"):
        return words[0] if words else "unknown"
    number = int(words[0])
    if number not in WAITS:
        return f"system call {number}"
    name, at = WAITS[number]
    timeout = int(words[1 + at], 16)
    if name == "ppoll":
        return f"ppoll, timeout {'none' if timeout == 0 else 'given'}"
    # An int argument: only its low 32 bits count.
    timeout &= 0xFFFFFFFF
    if timeout >= 1 << 31:
        timeout -= 1 << 32
    return f"{name}, {'no timeout' if timeout < 0 else f'timeout {timeout} ms'}"


def process_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        text = file.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


TARGETS = ("kestrova", "minibrowser")
# The engine's DMA-BUF renderer on or off, by what the variable says.
DMABUF_VALUES = {"on": "0", "off": "1"}
DMABUF_SETTINGS = tuple(DMABUF_VALUES)


def setting_text(dmabuf):
    return f"{DMABUF_VARIABLE}={DMABUF_VALUES[dmabuf]}"


def label(name, dmabuf):
    return f"{name} ({setting_text(dmabuf)})"


def bench_startup(bench, rounds):
    print(f"\n== Start-up: process start to the drawn welcome screen (ms), {rounds} alternating runs")
    times = {(name, dmabuf): [] for dmabuf in DMABUF_SETTINGS for name in TARGETS}
    # One run of each first, not counted: it fills the system's file cache and the profile folders.
    for counted in [False] + [True] * rounds:
        for key in times:
            running = bench.launch(*key)
            if counted:
                times[key].append(running.start_ms)
            running.stop()
    for key, values in times.items():
        spread = f"{min(values):7.0f} .. {max(values):7.0f}"
        print(f"{label(*key):48} median {median(values):7.0f}   range {spread}   runs {' '.join(f'{v:.0f}' for v in values)}")
    for dmabuf in DMABUF_SETTINGS:
        ratio = median(times[("kestrova", dmabuf)]) / median(times[("minibrowser", dmabuf)])
        print(f"ratio kestrova / minibrowser, {setting_text(dmabuf)}: {ratio:.2f}   (goal: at most 0.85)")
    return times


def print_memory(title, rows):
    print(f"\n-- {title}  (KiB, median of runs; own = the program's or MiniBrowser's own process)")
    print(f"{'':52}{'own RSS':>9}{'own PSS':>9}{'own anon':>9}{'web RSS':>9}{'web PSS':>9}{'net RSS':>9}{'net PSS':>9}")
    for name, samples in rows:
        def figure(kind, key):
            return median([sample.get(kind, {}).get(key, 0) for sample in samples])
        print(f"{name:52}" + "".join(f"{figure(kind, key):9.0f}" for kind, key in (
            ("own", "rss"), ("own", "pss"), ("own", "anon"), ("web", "rss"), ("web", "pss"),
            ("network", "rss"), ("network", "pss"))))


# Each of the program's choices taken away in turn by the benchmark's preloaded library.
PROGRAM_VARIANTS = (
    ("shim loaded, nothing changed", {}),
    ("glibc's own malloc thresholds (no mallopt)", {"KESTROVA_BENCH_MALLOC": "default"}),
    ("no window icon", {"KESTROVA_BENCH_ICON": "none"}),
    ("no document-start scripts", {"KESTROVA_BENCH_SCRIPTS": "none"}),
    ("web data in memory (ephemeral data manager)", {"KESTROVA_BENCH_DATA": "ephemeral"}),
    ("webkit_web_context_new() and its default data", {"KESTROVA_BENCH_DATA": "default"}),
)


def measure_memory(bench, name, dmabuf, extra=None, walk=True, heap_report=None):
    running = bench.launch(name, dmabuf, extra)
    try:
        if name == "minibrowser":
            bench.resize_minibrowser()
        time.sleep(SETTLE_SECONDS)
        first = memory_by_kind(running)
        walked = None
        if walk:
            bench.walk_screens()
            time.sleep(SETTLE_SECONDS)
            walked = memory_by_kind(running)
        trimmed = None
        if heap_report:
            os.kill(running.pid, signal.SIGUSR2)
            wait_until(lambda: os.path.exists(heap_report) and "after-trim" in open(heap_report).read(),
                       what="the heap report")
            trimmed = memory_by_kind(running)
        return first, walked, trimmed
    finally:
        running.stop()


def bench_memory(bench, rounds):
    print(f"\n== Memory after the first screen and after walking all five screens, {rounds} alternating runs")
    first = {}
    walked = {}
    for _ in range(rounds):
        for dmabuf in DMABUF_SETTINGS:
            for name in TARGETS:
                a, b, _ = measure_memory(bench, name, dmabuf)
                first.setdefault(label(name, dmabuf), []).append(a)
                walked.setdefault(label(name, dmabuf), []).append(b)
    print_memory("after the first screen", list(first.items()))
    print_memory("after walking all five screens", list(walked.items()))
    print("goal: the program's own process and its web process no larger than MiniBrowser's")


def bench_memory_variants(bench, rounds):
    print(f"\n== Where the program's memory goes: one choice taken away at a time ({setting_text('off')}), {rounds} runs")
    first = {}
    walked = {}
    for _ in range(rounds):
        for title, extra in PROGRAM_VARIANTS:
            a, b, _ = measure_memory(bench, "kestrova", "off", dict(extra, LD_PRELOAD=bench.shim))
            first.setdefault(title, []).append(a)
            walked.setdefault(title, []).append(b)
    print_memory("after the first screen", list(first.items()))
    print_memory("after walking all five screens", list(walked.items()))


def bench_heap(bench):
    print("\n== glibc heap of the own process after the walk, then after malloc_trim(0) (bytes)")
    for name in TARGETS:
        report = os.path.join(bench.work, f"heap-{name}.txt")
        with contextlib.suppress(FileNotFoundError):
            os.remove(report)
        _, walked_memory, trimmed = measure_memory(
            bench, name, "off", {"LD_PRELOAD": bench.shim, "KESTROVA_BENCH_MALLOC_REPORT": report},
            heap_report=report)
        with open(report) as file:
            for line in file:
                print(f"{name:12} {line.strip()}")
        print(f"{name:12} own RSS {walked_memory['own']['rss']} KiB before the trim, {trimmed['own']['rss']} KiB after")


def bench_idle(bench, seconds):
    print(f"\n== Idle: {seconds} s with the welcome screen open and nothing happening")
    for dmabuf in DMABUF_SETTINGS:
        for name in TARGETS:
            running = bench.launch(name, dmabuf)
            try:
                time.sleep(SETTLE_SECONDS)
                pids = {pid: process_kind(pid) for pid in running.processes()}
                before = {pid: thread_activity(pid) for pid in pids}
                ticks_before = {pid: process_ticks(pid) for pid in pids}
                time.sleep(seconds)
                after = {pid: thread_activity(pid) for pid in pids}
                ticks_after = {pid: process_ticks(pid) for pid in pids}
                waits = {pid: main_thread_wait(pid) for pid in pids}
            finally:
                running.stop()
            print(f"-- {label(name, dmabuf)}")
            for pid, kind in pids.items():
                woken = []
                cpu_ns = 0
                switches = 0
                for tid, (thread, cpu, count) in after[pid].items():
                    old = before[pid].get(tid, (thread, 0, 0))
                    cpu_ns += cpu - old[1]
                    switches += count - old[2]
                    if count - old[2]:
                        woken.append(f"{thread}:{count - old[2]}/{(cpu - old[1]) / 1e6:.1f}ms")
                ticks = ticks_after[pid] - ticks_before[pid]
                print(f"   {kind:8} utime+stime {ticks} ticks, on processor {cpu_ns / 1e6:.2f} ms, "
                      f"{switches} context switches ({switches / seconds:.2f}/s)")
                print(f"            main thread waits in {waits[pid]}; threads woken (name:switches/processor time): {' '.join(woken) or 'none'}")


def bench_size(bench):
    print("\n== Size: the stripped program with its embedded page")
    copy = os.path.join(bench.work, "kestrova.stripped")
    subprocess.run(["strip", "-o", copy, bench.program], check=True)
    size = os.path.getsize(copy)
    print(f"{size} bytes ({size / 1000:.1f} kB, {size / 1024:.1f} KiB); limit 600 KB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--memory-rounds", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=30)
    parser.add_argument("--only", default="size,startup,memory,variants,heap,idle")
    arguments = parser.parse_args()
    parts = arguments.only.split(",")

    work = tempfile.mkdtemp(prefix="kestrova-whole-")
    try:
        with Display() as display:
            bench = Bench(os.path.abspath(arguments.build), display, work)
            bench.serve()
            try:
                if "size" in parts:
                    bench_size(bench)
                if "startup" in parts:
                    bench_startup(bench, arguments.rounds)
                if "memory" in parts:
                    bench_memory(bench, arguments.memory_rounds)
                if "variants" in parts:
                    bench_memory_variants(bench, arguments.memory_rounds)
                if "heap" in parts:
                    bench_heap(bench)
                if "idle" in parts:
                    bench_idle(bench, arguments.idle_seconds)
            finally:
                bench.stop_serving()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
