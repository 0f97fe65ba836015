import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import PROGRAM, ProgramTestCase, wait_until

RENDERER_SETTING = "WEBKIT_DISABLE_DMABUF_RENDERER"

# The system's own interpreter, which has the GTK bindings; the tests may run under another one.
SYSTEM_PYTHON = "/usr/bin/python3"

# A window of another program that offers the given addresses as a text/uri-list drag, and says on its
# stdout what the drag came to.
DRAG_SOURCE = r"""
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk

uris = sys.argv[1:]
window = Gtk.Window(title="drag-source")
window.set_default_size(160, 160)
area = Gtk.EventBox()
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                     Gdk.DragAction.COPY)

def data_get(widget, context, data, info, time):
    data.set_uris(uris)
    print("data-get", flush=True)

def failed(widget, context, result):
    print("failed", int(result), flush=True)
    return False

area.connect("drag-data-get", data_get)
area.connect("drag-failed", failed)
area.connect("drag-end", lambda widget, context: print("end", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def has_gtk_bindings():
    try:
        check = "import gi; gi.require_version('Gdk', '3.0'); gi.require_version('Gtk', '3.0'); " \
                "from gi.repository import Gdk, Gtk"
        return subprocess.run([SYSTEM_PYTHON, "-c", check], capture_output=True).returncode == 0
    except OSError:
        return False


def worker_threads(pid):
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as file:
                names.append(file.read().strip())
        except FileNotFoundError:
            pass
    return names.count("kestrova-worker")


class WorkerSetting(ProgramTestCase):
    def test_any_worker_setting_leaves_the_start_and_the_exit_as_they_are(self):
        processors = len(os.sched_getaffinity(0))
        cases = [
            ("1", 1),
            ("3", 3),
            ("0", processors),
            ("-2", processors),
            ("4x", processors),
            ("", processors),
        ]
        for setting, workers in cases:
            with self.subTest(KESTROVA_WORKERS=setting):
                run = self.start(env={"KESTROVA_WORKERS": setting})
                self.main_window()
                wait_until(lambda: self.display.map_state("Kestrova") == "IsViewable", what="the window")
                # The pool starts with the first built-in service call, and then with its full size.
                self.assertIn(worker_threads(run.process.pid), (0, workers))
                self.display.close_window("Kestrova")
                self.assertEqual(run.wait(), 0)
                self.assertEqual(run.stdout(), "")
                self.assertEqual(run.stderr(), "")


def web_processes(pid):
    """The engine's web processes that the program `pid` started."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as file:
                children = file.read().split()
        except FileNotFoundError:
            continue
        for child in children:
            try:
                if os.path.basename(os.readlink(f"/proc/{child}/exe")) == "WebKitWebProcess":
                    found.append(int(child))
            except FileNotFoundError:
                pass
    return found


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as file:
        entries = file.read().decode(errors="replace").split("\0")
    return dict(entry.partition("=")[::2] for entry in entries if entry)


class RendererSetting(ProgramTestCase):
    def test_the_web_process_gets_the_renderer_switched_off_unless_the_user_chose_and_the_window_paints(self):
        # The user's setting, or None for none at all, and what the web process runs with.
        cases = [
            (None, "1"),
            ("0", "0"),
            # Set, though empty: the user's still.
            ("", ""),
        ]
        for setting, expected in cases:
            with self.subTest(setting=setting):
                page = self.session({RENDERER_SETTING: setting})
                try:
                    wait_until(lambda: page.try_execute("return document.querySelector('h1')?.textContent")
                               == "Kestrova", what="the welcome screen")
                    get_started = page.find_by_text("button", "Get Started")
                    web = wait_until(lambda: web_processes(page.program_pid()), what="the web process")
                    self.assertEqual(len(web), 1, web)
                    self.assertEqual(environment_of(web[0]).get(RENDERER_SETTING), expected)
                    name = "default" if setting is None else setting or "empty"
                    self.save_screenshot(page, f"welcome-renderer-{name}.png", get_started)
                finally:
                    # A window left standing would cover the next case's.
                    page.close()
                    wait_until(lambda: not self.display.windows_named("Kestrova"), what="the window to go")


@unittest.skipUnless(has_gtk_bindings(), "needs the GTK bindings of the system's Python (python3-gi)")
class FileDrop(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.page.wait_loaded()
        self.start_url = self.page.url()
        self.files = tempfile.mkdtemp(prefix="kestrova-drop-")
        self.addCleanup(shutil.rmtree, self.files, True)

    def start_drag_source(self, uris):
        output = open(os.path.join(self.files, "source-output"), "w+")
        self.addCleanup(output.close)
        source = subprocess.Popen([SYSTEM_PYTHON, "-c", DRAG_SOURCE, *uris], env=self.display.env(),
                                  stdout=output, stderr=subprocess.DEVNULL)
        self.addCleanup(source.wait)
        self.addCleanup(source.terminate)
        window = wait_until(lambda: self.display.windows_named("drag-source"), what="the drag source")[0]

        def lines():
            with open(output.name) as file:
                return file.read().split("\n")
        return window, lines

    def geometry(self, window):
        text = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in text.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def drag(self, source, target):
        x, y, width, height = self.geometry(source)
        start = (x + width // 2, y + height // 2)
        x, y, width, height = self.geometry(target)
        end = (x + width // 2, y + height // 2)
        self.display.run("xdotool", "mousemove", str(start[0]), str(start[1]))
        time.sleep(0.3)
        self.display.run("xdotool", "mousedown", "1")
        steps = 20
        for step in range(1, steps + 1):
            self.display.run("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                             str(start[1] + (end[1] - start[1]) * step // steps))
            time.sleep(0.05)
        time.sleep(0.5)
        self.display.run("xdotool", "mouseup", "1")

    def test_a_file_dropped_from_another_program_is_taken_and_the_page_stays(self):
        dropped = os.path.join(self.files, "dropped.html")
        with open(dropped, "w") as file:
            file.write("<title>dropped</title><p>the dropped file</p>")
        window = self.main_window()
        self.display.run("xdotool", "windowmove", str(window), "0", "0")
        source, source_output = self.start_drag_source(["file://" + dropped])
        self.display.run("xdotool", "windowmove", str(source), "1420", "820")
        time.sleep(0.5)

        self.drag(source, window)
        wait_until(lambda: "end" in source_output(), what="the drag to end")
        self.assertIn("data-get", source_output())
        self.assertFalse([line for line in source_output() if line.startswith("failed")])
        # The view would open the file in place of the page; give it the time to, even on a busy machine.
        for _ in range(25):
            time.sleep(0.2)
            self.assertEqual(self.page.try_execute("return location.href"), self.start_url)
        self.assertEqual(self.page.stderr(), "")



# Drives one native window of the backend from its standard input (tests/platform/window_probe.cpp).
WINDOW_PROBE = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "kestrova-window-probe")


class Probe:
    def __init__(self, display, args=(), env=None):
        self.display = display
        self.events = []
        self.process = subprocess.Popen([WINDOW_PROBE, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=display.env(**(env or {})))
        self.next_line()

    def next_line(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the probe ended: " + self.process.stderr.read())
        return json.loads(line)

    def __call__(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        while True:
            line = self.next_line()
            if "answer" in line:
                return line["answer"]
            self.events.append(line)

    def settle(self, seconds=0.5):
        """Lets the window manager answer, then collects the events that came meanwhile."""
        time.sleep(seconds)
        self("query")

    def events_named(self, name, window="main"):
        return [event for event in self.events
                if event["event"] == name and event.get("window", window) == window]

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)
        self.process.stdout.close()
        self.process.stderr.close()


@unittest.skipUnless(os.path.exists(WINDOW_PROBE), "needs the window probe beside the program")
class NativeWindowOnX11(ProgramTestCase):
    def probe(self, args=(), env=None, title="probe"):
        probe = Probe(self.display, args, dict({"XDG_DATA_HOME": self.home}, **(env or {})))
        self.addCleanup(probe.close)
        window = wait_until(lambda: self.display.windows_named(title), what="the probe's window")[0]
        probe.settle()
        return probe, window

    def xprop(self, window, *names):
        return self.display.run("xprop", "-id", str(window), *names).stdout

    def client_area(self, window):
        info = self.display.window_info(window)
        return ([int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])],
                [int(info["Width"]), int(info["Height"])])

    def test_position_and_size_match_the_x_server_and_each_change_is_reported_once(self):
        probe, window = self.probe()
        probe.events.clear()
        self.assertIsNone(probe("set-position 120 140"))
        self.assertIsNone(probe("set-size 520 360"))
        probe.settle()
        state = probe("query")
        position, size = self.client_area(window)
        self.assertEqual(state["inner_position"], position)
        self.assertEqual(state["inner_size"], size)
        self.assertEqual(size, [520, 360])
        self.assertEqual(state["outer_position"], [120, 140])
        # The frame holds the view's area.
        for axis in (0, 1):
            self.assertLessEqual(state["outer_position"][axis], state["inner_position"][axis])
            self.assertGreaterEqual(state["outer_size"][axis], state["inner_size"][axis])
        self.assertEqual([event["position"] for event in probe.events_named("moved")], [[120, 140]])
        self.assertEqual([event["size"] for event in probe.events_named("resized")], [[520, 360]])

        probe.events.clear()
        probe("set-position 120 140")
        probe.settle()
        self.assertEqual(probe.events_named("moved"), [])

        probe("center")
        probe.settle()
        state = probe("query")
        width, height = self.display.size
        self.assertEqual(state["outer_position"], [(width - state["outer_size"][0]) // 2,
                                                   (height - state["outer_size"][1]) // 2])

    def test_the_monitor_queries_describe_the_display(self):
        probe, _ = self.probe()
        state = probe("query")
        screen = {"position": [0, 0], "size": list(self.display.size), "scale": 1.0}
        for key in ("current_monitor", "primary_monitor"):
            self.assertEqual({k: state[key][k] for k in screen}, screen)
        self.assertEqual(len(state["monitors"]), 1)
        self.assertEqual(state["scale"], 1.0)
        self.assertEqual(probe("window-system"), "x11")

    def test_setters_reach_the_window_manager(self):
        probe, window = self.probe()
        cases = [
            ("set-title Ein Fenster ✓", "_NET_WM_NAME", '"Ein Fenster ✓"', "title", "Ein Fenster ✓"),
            ("set-always-on-top 1", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", None, None),
            ("set-skip-taskbar 1", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", None, None),
            ("attention 1", "WM_HINTS", "urgency hint bit is set", None, None),
            ("set-min-size 300 200", "WM_NORMAL_HINTS", "minimum size: 300 by 200", None, None),
            ("set-max-size 900 700", "WM_NORMAL_HINTS", "maximum size: 900 by 700", None, None),
            ("set-fullscreen 1", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "fullscreen", True),
        ]
        for command, name, shown, key, value in cases:
            with self.subTest(command):
                self.assertIsNone(probe(command))
                probe.settle()
                self.assertIn(shown, self.xprop(window, name))
                if key:
                    self.assertEqual(probe("query")[key], value)
        undo = [
            ("set-fullscreen 0", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"),
            ("set-always-on-top 0", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"),
            ("attention 0", "WM_HINTS", "urgency hint bit is set"),
            ("set-min-size none", "WM_NORMAL_HINTS", "minimum size: 300 by 200"),
        ]
        for command, name, gone in undo:
            with self.subTest(command):
                probe(command)
                probe.settle()
                self.assertNotIn(gone, self.xprop(window, name))
        self.assertFalse(probe("query")["fullscreen"])

    def test_the_title_bar_buttons_follow_all_three_flags_together(self):
        # Motif function bits: all = 1, minimize = 8, maximize = 16, close = 32; "all" with others
        # set means all but those.
        probe, window = self.probe()
        cases = [
            ("set-maximizable 0", 0x1 | 0x10),
            ("set-closable 0", 0x1 | 0x10 | 0x20),
            ("set-minimizable 0", 0x1 | 0x8 | 0x10 | 0x20),
            ("set-maximizable 1", 0x1 | 0x8 | 0x20),
            ("set-closable 1", 0x1 | 0x8),
        ]
        for command, functions in cases:
            with self.subTest(command):
                probe(command)
                probe.settle(0.2)
                hints = self.xprop(window, "_MOTIF_WM_HINTS").split("=", 1)[1]
                self.assertEqual(int(hints.split(",")[1], 16), functions)
        state = probe("query")
        self.assertEqual((state["maximizable"], state["minimizable"], state["closable"]), (True, False, True))

    def test_the_cursor_moves_within_the_view_and_unknown_icons_are_refused(self):
        probe, window = self.probe()
        self.assertIsNone(probe("set-cursor-position 25 40"))
        position, _ = self.client_area(window)
        location = self.display.run("xdotool", "getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in location.split())
        self.assertEqual([int(values["X"]), int(values["Y"])], [position[0] + 25, position[1] + 40])

        for name in ("wait", "pointer", "not-allowed", "default"):
            with self.subTest(icon=name):
                self.assertIsNone(probe("set-cursor-icon " + name))
        for name in ("bogus", "left_ptr", ""):
            with self.subTest(icon=name):
                self.assertIn("unknown cursor icon", probe("set-cursor-icon " + name))

        self.assertIsNone(probe("set-cursor-grab 1"))
        self.assertIsNone(probe("set-cursor-grab 0"))
        probe("hide")
        probe.settle()
        self.assertIsInstance(probe("set-cursor-grab 1"), str)
        self.assertIsInstance(probe("set-cursor-position 1 1"), str)
        self.assertIsNone(probe("set-cursor-grab 0"))

    def test_a_second_window_must_use_the_data_folder_of_the_first(self):
        folder = os.path.join(self.home, "data")
        probe, _ = self.probe(args=[folder])
        refused = probe("second-window " + os.path.join(self.home, "other"))
        self.assertIn("differs", refused)
        self.assertIn(folder, refused)
        self.assertIsNone(probe("second-window " + folder + "/"))
        wait_until(lambda: self.display.windows_named("second"), what="the second window")

    def test_a_later_window_with_a_theme_of_its_own_sets_it_for_the_whole_process(self):
        folder = os.path.join(self.home, "data")
        probe, _ = self.probe(args=[folder])
        self.assertEqual(probe("query")["theme"], "light")
        self.assertIsNone(probe("dark-second-window " + folder))
        wait_until(lambda: self.display.windows_named("second"), what="the second window")
        probe.settle()
        self.assertEqual([event["theme"] for event in probe.events_named("theme")], ["dark"])
        self.assertEqual(probe("query")["theme"], "dark")
        # The window manager gives the new window the focus.
        wait_until(lambda: probe("query")["focused"] is False, what="the first window to lose the focus")
        self.assertEqual(probe.events_named("focus")[-1]["focused"], False)
        self.assertEqual(probe.events_named("focus", "second")[-1]["focused"], True)

    def test_a_window_that_cannot_be_resized_by_the_user_still_takes_a_new_size(self):
        probe, window = self.probe()
        probe("set-resizable 0")
        probe("set-size 640 420")
        probe.settle()
        state = probe("query")
        self.assertFalse(state["resizable"])
        self.assertEqual(state["inner_size"], [640, 420])
        self.assertEqual(self.client_area(window)[1], [640, 420])

    def test_a_scheme_registered_after_the_first_window_still_reaches_its_handler(self):
        probe, _ = self.probe()
        probe("register-scheme late")
        probe("evaluate location.href = 'late://localhost/page'")
        wait_until(lambda: probe("query") is not None and probe.events_named("scheme-request"),
                   what="the request on the late scheme")
        self.assertEqual(probe.events_named("scheme-request")[0]["uri"], "late://localhost/page")

    def test_text_goes_to_and_comes_from_other_programs_through_the_clipboard(self):
        probe, _ = self.probe()
        self.assertIsNone(probe("read-clipboard"))
        probe("write-clipboard grüße, from the probe")
        read = self.display.run("xclip", "-o", "-selection", "clipboard").stdout
        self.assertEqual(read, "grüße, from the probe")
        self.assertEqual(probe("read-clipboard"), "grüße, from the probe")

        writer = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.display.env())
        self.addCleanup(writer.wait, 10)
        self.addCleanup(writer.terminate)
        writer.stdin.write("from xclip ✓".encode())
        writer.stdin.close()
        wait_until(lambda: probe("read-clipboard") == "from xclip ✓", what="the other program's text")

    def test_global_shortcuts_fire_from_any_window_and_refuse_what_is_taken(self):
        probe, _ = self.probe()
        self.assertIsNone(probe("add-shortcut <Control><Shift>k"))
        self.assertIsNone(probe("add-shortcut F7"))
        self.assertIsNone(probe("add-shortcut <Control><Shift>plus"))
        cases = [
            ("<Ctrl><Shift>K", "already taken"),
            ("F7", "already taken"),
            # Plus is Shift and the "=" key: one grab.
            ("<Control>plus", "already taken"),
            ("<Control><Shift>equal", "already taken"),
            ("<Bogus>k", "cannot be parsed"),
            ("", "cannot be parsed"),
        ]
        for accelerator, error in cases:
            with self.subTest(accelerator):
                self.assertIn(error, probe("add-shortcut " + accelerator))

        # Another program's grab.
        other, _ = self.probe(title="probe")
        self.assertIn("already taken", other("add-shortcut F7"))
        self.assertIsNone(other("add-shortcut F8"))

        for keys in ("ctrl+shift+k", "F7", "F8", "ctrl+shift+equal"):
            self.display.run("xdotool", "key", keys)
        probe.settle()
        other.settle()
        pressed = [event["accelerator"] for event in probe.events_named("shortcut")]
        self.assertEqual(pressed, ["<Control><Shift>k", "F7", "<Control><Shift>plus"])
        self.assertEqual([event["accelerator"] for event in other.events_named("shortcut")], ["F8"])

        probe("remove-shortcut <Control><Shift>k")
        # Removed in the other spelling of its chord.
        probe("remove-shortcut <Control>plus")
        probe.events.clear()
        self.display.run("xdotool", "key", "ctrl+shift+k", "ctrl+shift+equal")
        probe.settle()
        self.assertEqual(probe.events_named("shortcut"), [])
        self.assertIsNone(probe("add-shortcut <Control><Shift>k"))
        self.assertIsNone(probe("add-shortcut <Control>plus"))

    def test_user_folders_and_the_theme_come_from_the_user_settings(self):
        config = os.path.join(self.home, "config")
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "user-dirs.dirs"), "w") as file:
            file.write('XDG_DOCUMENTS_DIR="$HOME/Papiere"\nXDG_MUSIC_DIR="/srv/music"\n')
        env = {"HOME": self.home, "XDG_CONFIG_HOME": config}
        probe, _ = self.probe(env=env)
        folders = probe("special-folders")
        self.assertEqual(folders["documents"], os.path.join(self.home, "Papiere"))
        self.assertEqual(folders["music"], "/srv/music")
        self.assertNotIn("videos", folders)
        probe.close()

        cases = [
            ("", "light"),
            ("gtk-application-prefer-dark-theme=1\n", "dark"),
            ("gtk-theme-name=Adwaita-dark\n", "dark"),
        ]
        for settings, theme in cases:
            with self.subTest(settings=settings):
                with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as file:
                    file.write("[Settings]\n" + settings)
                probe, _ = self.probe(env=env)
                self.assertEqual(probe("query")["theme"], theme)
                probe.close()


if __name__ == "__main__":
    unittest.main()
