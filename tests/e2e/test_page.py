import unittest

from harness import ProgramTestCase, wait_until

HEADING = "return document.querySelector('h1, h2') && document.querySelector('h1, h2').textContent"


class PageWalk(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.page = self.session()
        self.wait_for_heading("Kestrova")

    def wait_for_heading(self, text):
        wait_until(lambda: self.page.try_execute(HEADING) == text, what=f"the heading {text!r}")

    def test_walk_from_welcome_to_dashboard_by_clicks(self):
        get_started = self.page.find_by_text("button", "Get Started")
        self.save_screenshot(self.page, "welcome.png", get_started)
        self.page.click(get_started)
        self.wait_for_heading("Choose Your Mode")
        self.assertEqual(self.page.url(), "kestrova://localhost/mode-choice")
        self.assertFalse(self.page.execute("return document.querySelector('button:disabled') === null"))
        self.page.click(self.page.find_by_text("h3", "Both"))
        continue_button = self.page.find_by_text("button", "Continue")
        self.save_screenshot(self.page, "mode-choice.png", continue_button)
        self.page.click(continue_button)

        self.wait_for_heading("Telegram Setup")
        token = self.page.find("input")
        self.page.send_keys(token, "123456:ABC")
        save = self.page.find_by_text("button", "Save my Telegram bot")
        self.save_screenshot(self.page, "telegram-setup.png", save)
        self.page.click(save)

        self.wait_for_heading("Connect Your Tools")
        finish = self.page.find_by_text("button", "Test & Finish")
        self.save_screenshot(self.page, "connectors.png", finish)
        self.page.click(finish)

        self.wait_for_heading("Dashboard")
        self.assertEqual(self.page.url(), "kestrova://localhost/dashboard")
        self.save_screenshot(self.page, "dashboard.png", self.page.find_by_text("button", "Send"))
        # Screen changes happen inside the document: the shell was asked for no file.
        self.assertNotIn("Asset `", self.page.stderr())

    def test_a_reload_shows_each_screen_afresh(self):
        for path, heading in (("/dashboard", "Dashboard"), ("/mode-choice", "Choose Your Mode")):
            with self.subTest(path=path):
                name = path.strip("/")
                line = f"Asset `{name}` not found; fallback to {name}.html\n"
                self.page.navigate("kestrova://localhost" + path)
                self.wait_for_heading(heading)
                self.page.refresh()
                wait_until(lambda: self.page.stderr().count(line) == 2, what="the reload's line")
                self.page.wait_loaded()
                self.wait_for_heading(heading)
                self.assertEqual(self.page.stderr().count(line), 2)
        self.assertTrue(self.page.execute("return document.querySelector('button:disabled') !== null"))

    def test_mode_cards_stand_in_three_columns_at_full_width(self):
        self.page.click(self.page.find_by_text("button", "Get Started"))
        self.wait_for_heading("Choose Your Mode")
        tops = self.page.execute(
            "return [...document.querySelectorAll('.grid > button')].map(card => card.getBoundingClientRect().top)")
        lefts = self.page.execute(
            "return [...document.querySelectorAll('.grid > button')].map(card => card.getBoundingClientRect().left)")
        self.assertEqual(len(tops), 3)
        self.assertEqual(len(set(tops)), 1)
        self.assertEqual(lefts, sorted(lefts))
        self.assertEqual(len(set(lefts)), 3)

    def test_the_tutorial_asks_for_its_three_pictures(self):
        self.page.click(self.page.find_by_text("button", "Get Started"))
        self.wait_for_heading("Choose Your Mode")
        self.page.click(self.page.find_by_text("h3", "Telegram Only"))
        self.page.click(self.page.find_by_text("button", "Continue"))
        self.wait_for_heading("Telegram Setup")
        self.page.click(self.page.find_by_text("button", "Don't have one? Click to learn how (30 seconds)"))
        for step in (1, 2, 3):
            path = f"tutorials/botfather-step{step}.png"
            self.page.wait_for_stderr(f"Asset `{path}` not found; fallback to {path}.html\n")

    def test_test_connection_asks_the_shell_for_the_test_address(self):
        self.page.navigate("kestrova://localhost/integrations")
        self.wait_for_heading("Connect Your Tools")
        toggles = self.page.find_all("button.rounded-full")
        self.page.click(toggles[0])
        self.page.click(self.page.find_by_text("button", "✅ Test Connection"))
        self.page.wait_for_stderr("Asset `api/test-connector` not found; fallback to api/test-connector.html\n")


class NarrowWindow(ProgramTestCase):
    def test_mode_cards_stack_below_768_pixels(self):
        page = self.session()
        window = self.main_window()
        self.display.run("xdotool", "windowsize", str(window), "700", "800")
        wait_until(lambda: (page.try_execute("return window.innerWidth") or 9999) < 768, what="the narrow window")
        page.navigate("kestrova://localhost/mode-choice")
        wait_until(lambda: page.try_execute("return document.querySelectorAll('.grid > button').length") == 3,
                   what="the cards")
        tops = page.execute(
            "return [...document.querySelectorAll('.grid > button')].map(card => card.getBoundingClientRect().top)")
        self.assertEqual(tops, sorted(tops))
        self.assertEqual(len(set(tops)), 3)
        # The stacked cards push the button below the fold; the picture shows the page scrolled to it.
        continue_button = page.find_by_text("button", "Continue")
        page.execute("arguments[0].scrollIntoView({block: 'end'})", page.element_argument(continue_button))
        self.save_screenshot(page, "mode-choice-narrow.png", continue_button)


if __name__ == "__main__":
    unittest.main()
