"""Drives the real program: a virtual display with a window manager, the program itself (directly or
through WebKitWebDriver), and what it writes to stdout and stderr and the code it exits with."""

import base64
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

PROGRAM = os.environ.get("KESTROVA_PROGRAM", os.path.join(os.path.dirname(__file__), "..", "..", "build", "kestrova"))
RECORDED_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorded-run.sh")
ARTIFACTS = os.environ.get("KESTROVA_ARTIFACTS")


def wait_until(condition, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Display:
    """An Xvfb server with openbox on a display number of its own."""

    def __init__(self, width=1600, height=1000):
        self.size = (width, height)
        self.processes = []

    def __enter__(self):
        # Xvfb picks a free display itself and names it on the pipe, so parallel tests never share one.
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,)))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.processes.append(subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        wait_until(lambda: self.run("wmctrl", "-m", check=False).returncode == 0, what="the window manager")
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            process.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(5)
            if process.poll() is None:
                process.kill()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def run(self, *command, check=True):
        return subprocess.run(command, env=self.env(), capture_output=True, text=True, check=check)

    def windows_named(self, title):
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return [int(line) for line in found.stdout.split()]

    def window_info(self, window_id):
        text = self.run("xwininfo", "-id", str(window_id)).stdout
        info = {}
        for line in text.splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return info

    def map_state(self, title):
        for window_id in self.all_windows_named(title):
            state = self.window_info(window_id).get("Map State")
            if state == "IsViewable":
                return state
        return "IsUnMapped"

    def all_windows_named(self, title):
        found = self.run("xdotool", "search", "--name", f"^{title}$", check=False)
        return [int(line) for line in found.stdout.split()]

    def active_window_title(self):
        result = self.run("xdotool", "getactivewindow", "getwindowname", check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def close_window(self, title):
        self.run("wmctrl", "-c", title)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)


class Run:
    """One run of the program started directly, with its output in files."""

    def __init__(self, display, home, args=(), env=None):
        self.folder = tempfile.mkdtemp(prefix="kestrova-run-")
        self.stdout_path = os.path.join(self.folder, "stdout")
        self.stderr_path = os.path.join(self.folder, "stderr")
        with open(self.stdout_path, "wb") as stdout, open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([PROGRAM, *args], stdout=stdout, stderr=stderr,
                                            env=display.env(XDG_DATA_HOME=home, **(env or {})))

    def wait(self, timeout=20):
        return self.process.wait(timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as file:
            return file.read()


class WebDriverError(Exception):
    pass


class Session:
    """A WebDriver session on the real program, started by WebKitWebDriver through a wrapper that keeps
    the program's stdout, stderr and exit code."""

    def __init__(self, display, home, env=None, program=None, args=()):
        self.display = display
        self.home = home
        self.folder = tempfile.mkdtemp(prefix="kestrova-session-")
        driver_env = display.env(KESTROVA_AUTOMATION="1", XDG_DATA_HOME=home,
                                 KESTROVA_E2E_BINARY=os.path.abspath(program or PROGRAM), KESTROVA_E2E_DIR=self.folder,
                                 **(env or {}))
        # A port found free may be taken by a parallel test before the driver binds it; the driver
        # then exits, and another port is tried.
        for _ in range(5):
            self.port = free_port()
            self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=driver_env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.base = f"http://127.0.0.1:{self.port}"
            wait_until(lambda: self.driver.poll() is not None or self._driver_ready(), what="WebKitWebDriver")
            if self.driver.poll() is None:
                break
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": RECORDED_RUN, "args": list(args)}}}}
        self.id = self._request("POST", "/session", capabilities)["sessionId"]

    def _driver_ready(self):
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=1):
                return True
        except OSError:
            return False

    def _request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            value = json.loads(error.read() or b"{}").get("value", {})
            raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None

    def command(self, method, path, body=None, **kwargs):
        return self._request(method, f"/session/{self.id}{path}", body, **kwargs)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def try_execute(self, script, *args):
        """The script's value, or None while a document is being replaced and refuses scripts."""
        try:
            return self.execute(script, *args)
        except WebDriverError:
            return None

    def execute_async(self, script, *args, timeout=30):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout)

    def url(self):
        return self.command("GET", "/url")

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def refresh(self):
        self.command("POST", "/refresh", {})

    def find(self, css):
        element = self.command("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(element.values()))

    def find_all(self, css):
        elements = self.command("POST", "/elements", {"using": "css selector", "value": css})
        return [next(iter(element.values())) for element in elements]

    def find_by_text(self, tag, text):
        xpath = f"//{tag}[normalize-space(.)={json.dumps(text, ensure_ascii=False)}]"
        element = self.command("POST", "/element", {"using": "xpath", "value": xpath})
        return next(iter(element.values()))

    def click(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self.command("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self.command("GET", f"/element/{element}/text")

    def rect(self, element):
        return self.command("GET", f"/element/{element}/rect")

    def screenshot(self, path):
        with open(path, "wb") as file:
            file.write(base64.b64decode(self.command("GET", "/screenshot")))

    def stdout(self):
        return self._read("stdout")

    def stderr(self):
        return self._read("stderr")

    def _read(self, name):
        try:
            with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def wait_loaded(self, timeout=20):
        """Waits until the current document has loaded; a document that is being replaced may refuse
        scripts for a moment."""
        wait_until(lambda: self.try_execute("return document.readyState") == "complete", timeout,
                   what="the document to load")

    def wait_for_stderr(self, text, timeout=10):
        return wait_until(lambda: text in self.stderr(), timeout, what=f"stderr to show {text!r}")

    def program_pid(self):
        return int(wait_until(lambda: self._read("pid").strip(), what="the program's pid"))

    def exit_code(self, timeout=20):
        text = wait_until(lambda: self._read("exit-code").strip(), timeout, what="the program to exit")
        return int(text)

    def close(self):
        with contextlib.suppress(Exception):
            self._request("DELETE", f"/session/{self.id}", timeout=10)
        with contextlib.suppress(Exception):
            os.kill(self.program_pid_if_known(), signal.SIGKILL)
        self.driver.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.driver.wait(5)
        if self.driver.poll() is None:
            self.driver.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def program_pid_if_known(self):
        text = self._read("pid").strip()
        if not text:
            raise ProcessLookupError
        return int(text)


class ProgramTestCase(unittest.TestCase):
    """Each test gets a display of its own and an empty user data folder."""

    display_size = (1600, 1000)

    def setUp(self):
        self.display = Display(*self.display_size)
        self.display.__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.home = tempfile.mkdtemp(prefix="kestrova-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def start(self, args=(), env=None, home=None):
        run = Run(self.display, home or self.home, args, env)
        self.addCleanup(run.stop)
        return run

    def session(self, env=None):
        session = Session(self.display, self.home, env)
        self.addCleanup(session.close)
        return session

    def main_window(self, timeout=20):
        ids = wait_until(lambda: self.display.windows_named("Kestrova"), timeout, what="the window")
        return ids[0]

    def save_screenshot(self, session, name):
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            session.screenshot(os.path.join(ARTIFACTS, name))
