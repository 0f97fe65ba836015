import os
import unittest

from harness import ProgramTestCase, wait_until


class WindowAndExit(ProgramTestCase):
    def test_window_is_titled_and_sized_then_closing_it_ends_with_0(self):
        run = self.start()
        window = self.main_window()
        info = self.display.window_info(window)
        self.assertEqual((info["Width"], info["Height"]), ("1200", "800"))
        self.assertEqual(self.display.map_state("Kestrova"), "IsViewable")

        self.display.close_window("Kestrova")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.stdout(), "")
        self.assertEqual(run.stderr(), "")

    def test_the_running_program_is_named_kestrova(self):
        run = self.start()
        self.main_window()
        with open(f"/proc/{run.process.pid}/comm") as file:
            self.assertEqual(file.read(), "kestrova\n")
        found = self.display.run("pgrep", "-x", "kestrova", check=False).stdout.split()
        self.assertIn(str(run.process.pid), found)

    def test_command_line_arguments_of_any_form_change_nothing(self):
        run = self.start(args=["--help", "-v", "--url=https://example.com", "", "ünïcode", "--", "index.html"])
        info = self.display.window_info(self.main_window())
        self.assertEqual((info["Width"], info["Height"]), ("1200", "800"))
        self.display.close_window("Kestrova")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.stdout(), "")


class DataFolder(ProgramTestCase):
    def test_the_profile_is_kept_in_the_data_folder_from_run_to_run(self):
        first = self.session()
        first.execute("localStorage.setItem('probe', 'kept')")
        self.display.close_window("Kestrova")
        self.assertEqual(first.exit_code(), 0)
        folder = os.path.join(self.home, "com.kestrova.app")
        self.assertTrue(os.path.isdir(folder))
        inode = os.stat(folder).st_ino
        entries = sorted(os.listdir(self.home))

        second = self.session()
        self.assertEqual(second.execute("return localStorage.getItem('probe')"), "kept")
        self.assertEqual(os.stat(folder).st_ino, inode)
        self.assertEqual(sorted(os.listdir(self.home)), entries)
        self.display.close_window("Kestrova")
        self.assertEqual(second.exit_code(), 0)

    def test_a_data_folder_that_cannot_be_created_stops_with_101_and_no_window(self):
        blocker = os.path.join(self.home, "a-file")
        with open(blocker, "w") as file:
            file.write("in the way")
        run = self.start(home=os.path.join(blocker, "share"))
        self.assertEqual(run.wait(), 101)
        lines = run.stderr().split("\n")
        self.assertEqual(lines[0], "")
        self.assertRegex(lines[1], r"^thread 'main' \(\d+\) stopped at src/main:14:10:$")
        self.assertEqual(lines[2], "error while running the Kestrova application: input/output error: "
                                   "Not a directory (os error 20)")
        self.assertIn("KESTROVA_BACKTRACE", lines[3])
        self.assertEqual(lines[4:], [""])
        self.assertEqual(run.stdout(), "")
        self.assertEqual(self.display.all_windows_named("Kestrova"), [])

    def test_the_backtrace_setting_replaces_the_hint(self):
        blocker = os.path.join(self.home, "a-file")
        open(blocker, "w").close()
        run = self.start(home=os.path.join(blocker, "share"), env={"KESTROVA_BACKTRACE": "1"})
        self.assertEqual(run.wait(), 101)
        self.assertIn("stack backtrace:", run.stderr())
        self.assertNotIn("note: run with", run.stderr())


if __name__ == "__main__":
    unittest.main()
