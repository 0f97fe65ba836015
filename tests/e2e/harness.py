"""Drives the real program: a virtual display with a window manager and a desktop session around it
(session bus, notification service, accessibility bus, default handlers for addresses), the program
itself (directly or through WebKitWebDriver), and what it writes to stdout and stderr and the code it
exits with."""

import base64
import collections
import contextlib
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

PROGRAM = os.environ.get("KESTROVA_PROGRAM", os.path.join(os.path.dirname(__file__), "..", "..", "build", "kestrova"))
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDED_RUN = os.path.join(HERE, "recorded-run.sh")
ACCESSIBILITY = os.path.join(HERE, "accessibility.py")
# pyatspi is Debian's, for Debian's Python; the tests themselves may run under another one.
SYSTEM_PYTHON = "/usr/bin/python3"
NOTIFICATION_DAEMON = "/usr/lib/notification-daemon/notification-daemon"
OPENED_SCHEMES = ("http", "https", "mailto", "tel")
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


class LoopbackSite:
    """A web server on the loopback address for pages outside the application: serves `pages` (a path
    to an HTML text, or to a pair of content type and text), keeps what the pages report by POSTing
    JSON, and counts the requests for each path."""

    def __init__(self, pages=None):
        site = self
        self.pages = dict(pages or {})
        self.reports = []
        self.requests = collections.Counter()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests[self.path] += 1
                page = site.pages.get(self.path)
                content_type, body = page if isinstance(page, tuple) else ("text/html", page)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", content_type)
                self.end_headers()
                self.wfile.write((body or "").encode())

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                site.reports.append(json.loads(self.rfile.read(length)))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.address = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def reported(self, kind):
        return [report["value"] for report in self.reports if report["kind"] == kind]


def with_settings(env, settings):
    """`env` with `settings` laid over it; a setting of None takes the name out."""
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Display:
    """An Xvfb server with openbox on a display number of its own, and a desktop session of its own:
    a session bus (which also starts the accessibility bus on demand), a notification service with a
    monitor of what reached it, and a recording handler as the default program for web, mail and
    telephone addresses. Parallel tests thus never see each other's boxes, notifications or addresses."""

    def __init__(self, width=1600, height=1000):
        self.size = (width, height)
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="kestrova-desktop-")
        self.config_home = os.path.join(self.folder, "config")
        self.data_dir = os.path.join(self.folder, "data")
        self.opened_path = os.path.join(self.folder, "opened")
        self.monitor_path = os.path.join(self.folder, "notifications")
        self.bus_address = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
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
        self._install_opener()
        self._start_bus()
        self._start_window_manager()
        self._start_notifications()

    def _start_window_manager(self):
        # Now and then, under load, the window manager is not there within the wait: started again
        # once if it has ended, and what it said is in the error otherwise.
        log_path = os.path.join(self.folder, "openbox.log")
        for attempt in range(2):
            with open(log_path, "ab") as log:
                openbox = subprocess.Popen(["openbox"], env=self.env(), stdout=log, stderr=log)
            self.processes.append(openbox)
            try:
                wait_until(lambda: self.run("wmctrl", "-m", check=False).returncode == 0 or openbox.poll() is not None,
                           what="the window manager")
            except TimeoutError:
                with open(log_path, errors="replace") as log:
                    raise TimeoutError(f"timed out waiting for the window manager; it wrote: {log.read()[-2000:]!r}")
            if openbox.poll() is None:
                return
        with open(log_path, errors="replace") as log:
            raise RuntimeError(f"the window manager ended twice as it started; it wrote: {log.read()[-2000:]!r}")

    def _start_bus(self):
        # The bus hands its environment to the services it starts (the accessibility bus among them),
        # so it gets the display's.
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,)))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.bus_address = pipe.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the session bus did not start")

    def _start_notifications(self):
        with open(self.monitor_path, "wb") as output:
            self.processes.append(subprocess.Popen(
                ["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.Notifications'"],
                env=self.env(), stdout=output, stderr=subprocess.DEVNULL))
        self.processes.append(subprocess.Popen([NOTIFICATION_DAEMON, "--replace"], env=self.env(),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(self.has_notification_service, what="the notification service")
        # The monitor's match rule is in place once it shows its own connection's name.
        wait_until(lambda: os.path.getsize(self.monitor_path) > 0, what="the bus monitor")

    def has_notification_service(self):
        return "boolean true" in self.run(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications", check=False).stdout

    def replace_notification_service(self, command):
        """Ends the notification service and starts `command` in its place, which owns the name once it
        prints a line; the monitor stays."""
        for process in self.processes:
            if process.args[0] == NOTIFICATION_DAEMON:
                process.terminate()
                process.wait(5)
        wait_until(lambda: not self.has_notification_service(), what="the notification service to end")
        service = subprocess.Popen(command, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        self.processes.append(service)
        service.stdout.readline()
        service.stdout.close()
        wait_until(self.has_notification_service, what="the new notification service")

    def _install_opener(self):
        applications = os.path.join(self.data_dir, "applications")
        os.makedirs(applications)
        os.makedirs(self.config_home)
        recorder = os.path.join(self.folder, "record-opened")
        with open(recorder, "w") as file:
            file.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >>{self.opened_path}\n")
        os.chmod(recorder, 0o755)
        types = "".join(f"x-scheme-handler/{scheme};" for scheme in OPENED_SCHEMES)
        with open(os.path.join(applications, "kestrova-e2e-opener.desktop"), "w") as file:
            file.write("[Desktop Entry]\nType=Application\nName=Recording opener\n"
                       f"Exec={recorder} %u\nMimeType={types}\nNoDisplay=true\n")
        for scheme in OPENED_SCHEMES:
            subprocess.run(["xdg-mime", "default", "kestrova-e2e-opener.desktop", f"x-scheme-handler/{scheme}"],
                           env=self.env(), check=True, capture_output=True)

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            process.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(5)
            if process.poll() is None:
                process.kill()
                process.wait()
        self.processes = []
        shutil.rmtree(self.folder, ignore_errors=True)

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name, XDG_CONFIG_HOME=self.config_home,
                   XDG_DATA_DIRS=":".join([self.data_dir, os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"]))
        for name in ("WAYLAND_DISPLAY", "NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return with_settings(env, extra)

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

    def window_position(self, window_id):
        info = self.window_info(window_id)
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    def map_state(self, title):
        for window_id in self.all_windows_named(title):
            state = self.window_info(window_id).get("Map State")
            if state == "IsViewable":
                return state
        return "IsUnMapped"

    def all_windows_named(self, title):
        found = self.run("xdotool", "search", "--name", f"^{title}$", check=False)
        return [int(line) for line in found.stdout.split()]

    def transient_for(self, window_id):
        """The window that `window_id` is transient for, or None."""
        text = self.run("xprop", "-id", str(window_id), "WM_TRANSIENT_FOR", check=False).stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", text)
        return int(found.group(1), 16) if found else None

    def wm_state(self, window_id):
        """The window manager's _NET_WM_STATE atoms of the window, as a set of names."""
        text = self.run("xprop", "-id", str(window_id), "_NET_WM_STATE", check=False).stdout
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", text))

    def active_window_title(self):
        result = self.run("xdotool", "getactivewindow", "getwindowname", check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def close_window(self, title):
        self.run("wmctrl", "-c", title)

    def window_picture(self, window_id, path):
        """What the X server shows of the window: the screen's pixels, not the engine's own copy."""
        self.run("import", "-window", str(window_id), path)

    # Native dialogs, read and pressed through the accessibility bus.

    def dialogs(self, pid):
        """The dialogs that the program `pid` shows: [{"role", "title", "texts", "buttons"}]."""
        answer = subprocess.run([SYSTEM_PYTHON, ACCESSIBILITY, "dialogs", str(pid)], env=self.env(),
                                capture_output=True, text=True, timeout=30)
        if answer.returncode != 0:
            # The program may not have reached the accessibility bus yet, or its tree changed while it
            # was read; the next look sees it settled.
            return None
        return json.loads(answer.stdout)

    def wait_for_dialogs(self, pid, condition, timeout=20, what="the dialogs"):
        found = []

        def settled():
            found[:] = [self.dialogs(pid)]
            return found[0] is not None and condition(found[0])
        try:
            wait_until(settled, timeout, interval=0.2, what=what)
        except TimeoutError as error:
            raise TimeoutError(f"{error}; last seen: {found[0] if found else None}") from None
        return found[0]

    def press(self, pid, button, text=None):
        """Clicks `button` on the first shown dialog whose texts hold `text`; False if there is none."""
        answer = subprocess.run([SYSTEM_PYTHON, ACCESSIBILITY, "press", str(pid), button] + ([text] if text else []),
                                env=self.env(), capture_output=True, text=True, timeout=30)
        return answer.returncode == 0 and json.loads(answer.stdout)

    # Addresses handed to the desktop's default programs.

    def opened(self):
        try:
            with open(self.opened_path, encoding="utf-8") as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_opened(self, address, timeout=20):
        return wait_until(lambda: address in self.opened(), timeout, what=f"{address!r} to be opened")

    # Desktop notifications, as the notification service received them.

    def notifications(self):
        """Each Notify call that reached the service: {"app_name", "icon", "summary", "body"}."""
        with open(self.monitor_path, encoding="utf-8", errors="replace") as file:
            text = file.read()
        calls = []
        for block in re.split(r"\n(?=\S)", text):
            if not block.startswith("method call") or "member=Notify" not in block.splitlines()[0]:
                continue
            # The call's own arguments stand three blanks in; the hints' members stand deeper.
            strings = re.findall(r'^   string "(.*)"$', block, re.M)
            if len(strings) >= 4:
                calls.append(dict(zip(("app_name", "icon", "summary", "body"), strings)))
        return calls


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

    @staticmethod
    def element_argument(element):
        """An element as a script argument."""
        return {"element-6066-11e4-a52e-4f735466cecf": element}

    def click(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self.command("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self.command("GET", f"/element/{element}/text")

    def rect(self, element):
        return self.command("GET", f"/element/{element}/rect")

    def screenshot(self, path):
        """The driver's picture of the view. It waits for the view's next painted frame, which a still
        page never brings without the DMA-BUF renderer; ProgramTestCase.save_screenshot takes the
        screen's instead."""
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

    def has_exited(self):
        return self._read("exit-code").strip() != ""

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

    def session(self, env=None, args=()):
        session = Session(self.display, self.home, env, args=args)
        self.addCleanup(session.close)
        return session

    def main_window(self, timeout=20):
        """The program's window; its message boxes share its title but are transient for it."""
        ids = wait_until(lambda: [window for window in self.display.windows_named("Kestrova")
                                  if self.display.transient_for(window) is None], timeout, what="the window")
        return ids[0]

    def save_screenshot(self, session, name, marker, timeout=10):
        """Saves a picture of the program's window as the X server shows it, once the screen has been
        drawn, and checks it: it is no blank frame, and `marker`, an element of this screen, shows its
        own background colour where it stands. A screen may still be fading in its colours, so the
        picture is taken again until it passes.

        The picture comes from the X server rather than from WebDriver: the driver's screenshot waits
        for the view's next painted frame, and without the DMA-BUF renderer the engine paints only what
        changed, so a still page never answers it."""
        folder = ARTIFACTS or self.home
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        window = self.main_window()
        deadline = time.monotonic() + timeout
        while True:
            session.execute_async(NEXT_FRAME)
            look = session.execute(MARKER_LOOK, session.element_argument(marker))
            self.display.window_picture(window, path)
            problem = picture_problem(path, look)
            if problem is None:
                return
            if time.monotonic() > deadline:
                self.fail(f"{name}: {problem}")
            time.sleep(0.2)


BUILTIN = """
const [module, message, done] = arguments;
window.__KESTROVA_INVOKE__({cmd: 'builtin', __module: module, message})
  .then(value => done({value}), error => done({error: error instanceof Error ? error.message : error}));
"""


class BridgeTestCase(ProgramTestCase):
    """A test of the page's bridge to the shell: one session, its program and its window."""

    def open_page(self, env=None, args=()):
        self.page = self.session(env, args)
        self.page.wait_loaded()
        self.pid = self.page.program_pid()
        self.window = self.main_window()
        return self.page

    def builtin(self, module, message, timeout=30):
        return self.page.execute_async(BUILTIN, module, message, timeout=timeout)

    def boxes(self, condition, what="the message boxes"):
        return self.display.wait_for_dialogs(self.pid, condition, what=what)

    def box_windows(self):
        return [window for window in self.display.windows_named("Kestrova")
                if self.display.transient_for(window) is not None]


# Resolves after the next frame has been painted: the first callback runs before a frame is drawn, the
# second before the one after it.
NEXT_FRAME = "const [done] = arguments; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"

MARKER_LOOK = """
const box = arguments[0].getBoundingClientRect();
return {x: box.left, y: box.top, width: box.width, height: box.height,
        color: getComputedStyle(arguments[0]).backgroundColor, ratio: window.devicePixelRatio,
        view: [window.innerWidth, window.innerHeight]};
"""

# A page of text and controls has hundreds of colours from its anti-aliasing alone.
LEAST_COLOURS = 64
# Text and rounded corners cover part of a control; most of it is its background.
LEAST_MARKER_SHARE = 0.4


def picture_problem(path, marker):
    """What is wrong with the picture at `path`, or None."""
    size, colours = subprocess.run(["convert", path, "-format", "%wx%h %k", "info:"], capture_output=True, text=True,
                                   check=True).stdout.split()
    ratio = marker["ratio"] or 1
    view = "x".join(str(round(side * ratio)) for side in marker["view"])
    # The marker's place is read in the view; it is the same place in the picture only if the view
    # fills the window.
    if size != view:
        return f"the picture is {size}, the view {view}"
    colours = int(colours)
    if colours <= LEAST_COLOURS:
        return f"only {colours} colours: a blank or unfinished frame"
    parts = re.findall(r"[\d.]+", marker["color"])
    if len(parts) == 4 and float(parts[3]) < 1:
        return f"the marker has no background colour of its own: {marker['color']}"
    wanted = tuple(int(part) for part in parts[:3])
    left, top = int(marker["x"] * ratio) + 2, int(marker["y"] * ratio) + 2
    width, height = int(marker["width"] * ratio) - 4, int(marker["height"] * ratio) - 4
    if width <= 0 or height <= 0:
        return f"the marker has no size: {marker}"
    histogram = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                                "-format", "%c", "histogram:info:-"], capture_output=True, text=True, check=True).stdout
    matching = 0
    for line in histogram.splitlines():
        found = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if found and tuple(int(part) for part in found.groups()[1:]) == wanted:
            matching += int(found.group(1))
    share = matching / (width * height)
    if share < LEAST_MARKER_SHARE:
        return f"the marker's colour {marker['color']} covers {share:.0%} of its place at {left},{top} {width}x{height}"
    return None
