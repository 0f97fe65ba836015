import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import ProgramTestCase, wait_until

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


if __name__ == "__main__":
    unittest.main()
