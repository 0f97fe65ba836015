"""Links that leave the application and regions that move the window, as the desktop sees them: the
default programs for addresses, and a window that follows the mouse."""

import http.server
import threading
import time
import unittest

from harness import BridgeTestCase, wait_until


class Landing(http.server.BaseHTTPRequestHandler):
    """A page outside the application that links may navigate to; it keeps the paths asked of it."""

    def do_GET(self):
        self.server.asked.append(self.path)
        body = b"<!doctype html><title>Landing</title><p>landed</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


ADD_LINK = """
const [href, target, baseTarget] = arguments;
document.querySelectorAll('#probe, base').forEach(element => element.remove());
if (baseTarget !== null) {
  const base = document.createElement('base');
  base.target = baseTarget;
  document.head.prepend(base);
}
const link = document.createElement('a');
link.id = 'probe';
link.href = href;
if (target !== null) link.target = target;
link.innerHTML = '<span id="probe-inner" style="display:inline-block;padding:20px;font-size:30px">open it</span>';
link.style.cssText = 'position:fixed;left:40px;top:40px;z-index:1000;background:#fff';
document.body.append(link);
"""


class Links(BridgeTestCase):
    def setUp(self):
        super().setUp()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Landing)
        self.server.asked = []
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.landing = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.open_page()

    def click_link(self, href, target=None, base_target=None):
        self.page.execute(ADD_LINK, href, target, base_target)
        self.page.click(self.page.find("#probe-inner"))

    def test_links_that_leave_the_application_go_to_the_default_program(self):
        cases = (
            (f"{self.landing}/blank", "_blank", None),
            ("https://example.com/docs?page=2#top", "_blank", None),
            ("mailto:support@example.com?subject=Kestrova", "_blank", None),
            ("tel:+15551234567", "_blank", None),
            (f"{self.landing}/by-base", None, "_blank"),
        )
        for href, target, base_target in cases:
            with self.subTest(href=href, target=target, base_target=base_target):
                self.click_link(href, target, base_target)
                self.display.wait_opened(href)
                self.assertEqual(self.page.url(), "kestrova://localhost/")
        # The window asked the landing page for nothing.
        self.assertEqual(self.server.asked, [])

        # A file address is no address to hand out; the link after it shows that its click was handled.
        self.click_link("file:///etc/hostname", "_blank")
        self.click_link("https://example.com/after-the-file", "_blank")
        self.display.wait_opened("https://example.com/after-the-file")
        self.assertEqual(self.display.opened(), [href for href, _, _ in cases] + ["https://example.com/after-the-file"])

    def test_other_links_are_left_to_the_window(self):
        for href, target, base_target in ((f"{self.landing}/self", "_self", None),
                                          (f"{self.landing}/plain", None, None),
                                          (f"{self.landing}/own-target-wins", "_self", "_blank")):
            with self.subTest(href=href):
                self.page.navigate("kestrova://localhost/")
                self.page.wait_loaded()
                self.click_link(href, target, base_target)
                wait_until(lambda: self.page.try_execute("return location.href") == href, what="the navigation")
                self.assertEqual(self.server.asked[-1], "/" + href.rsplit("/", 1)[1])

    def test_shell_open_hands_out_only_web_mail_and_telephone_addresses(self):
        for path in ("file:///etc/hostname", "/etc/hostname", "ftp://example.com/file", "javascript:alert(1)"):
            with self.subTest(path=path):
                self.assertIn("error", self.builtin("Shell", {"cmd": "open", "path": path}))
        self.assertEqual(self.builtin("Shell", {"cmd": "open", "path": "https://example.com/direct"}),
                         {"value": None})
        self.display.wait_opened("https://example.com/direct")
        self.assertEqual(self.display.opened(), ["https://example.com/direct"])


ADD_REGION = """
document.querySelectorAll('#region').forEach(element => element.remove());
const region = document.createElement('div');
region.id = 'region';
region.setAttribute('data-kestrova-drag-region', '');
region.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:80px;background:#334;z-index:1000';
region.innerHTML = '<span id="region-child" style="position:absolute;right:10px;top:10px;width:60px;height:60px;background:#c33"></span>';
document.body.append(region);
// Presses that the region's handling lets through reach the window.
window.__presses = [];
window.addEventListener('mousedown', event => window.__presses.push([event.target.id, event.button, event.detail]));
"""


def near(point, target, slack=3):
    return all(abs(a - b) <= slack for a, b in zip(point, target))


class DragRegions(BridgeTestCase):
    def setUp(self):
        super().setUp()
        self.open_page()
        self.page.execute(ADD_REGION)

    def wait_for_still_window(self):
        """The window manager places a window that was just maximised or restored in steps; a click
        aimed before it settles lands beside the region. The pause also outlasts the engine's
        double-click time (seen here counting presses 0.7 s apart as one run), so the next press starts
        a click count of its own instead of making a triple click."""
        def settled():
            first = self.display.window_position(self.window)
            time.sleep(1.2)
            return first == self.display.window_position(self.window)
        wait_until(settled, what="the window to settle")

    def screen_point(self, element_id, dx=20, dy=20):
        """Screen coordinates of a point inside an element, from the window's place on the screen."""
        box = self.page.execute(f"return document.getElementById('{element_id}').getBoundingClientRect().toJSON()")
        left, top = self.display.window_position(self.window)
        return int(left + box["x"] + dx), int(top + box["y"] + dy)

    def drag(self, start, by, button=1):
        x, y = start
        self.display.run("xdotool", "mousemove", str(x), str(y), "mousedown", str(button))
        # The move is begun by the shell once the page has told it of the press; a hand holds the
        # button a moment before moving too.
        time.sleep(0.5)
        for step in range(1, 11):
            self.display.run("xdotool", "mousemove", str(x + by[0] * step // 10), str(y + by[1] * step // 10))
            time.sleep(0.03)
        self.display.run("xdotool", "mouseup", str(button))

    def test_a_press_on_the_region_moves_the_window_and_other_presses_do_not(self):
        before = self.display.window_position(self.window)
        self.drag(self.screen_point("region"), (150, 120))
        target = (before[0] + 150, before[1] + 120)
        wait_until(lambda: near(self.display.window_position(self.window), target),
                   what=f"the window to move from {before} to {target}")
        moved = self.display.window_position(self.window)
        # The region's handling takes the press for itself.
        self.assertEqual(self.page.execute("return window.__presses"), [])

        for element_id, button in (("region-child", 1), ("region", 3)):
            with self.subTest(element=element_id, button=button):
                self.page.execute("window.__presses = []")
                self.drag(self.screen_point(element_id, 10, 10), (100, 80), button)
                wait_until(lambda: self.page.execute("return window.__presses.length") == 1, what="the press")
                self.assertEqual(self.page.execute("return window.__presses[0].slice(0, 2)"), [element_id, button - 1])
                time.sleep(0.5)
                self.assertEqual(self.display.window_position(self.window), moved)

    def test_a_double_click_on_the_region_maximises_and_restores_the_window(self):
        maximised = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        self.assertFalse(maximised & self.display.wm_state(self.window))
        before = self.display.window_info(self.window)
        for expect in (True, False):
            with self.subTest(maximised=expect):
                self.wait_for_still_window()
                x, y = self.screen_point("region")
                self.display.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
                wait_until(lambda: (maximised <= self.display.wm_state(self.window)) == expect,
                           what="maximised" if expect else "restored")
        wait_until(lambda: (self.display.window_info(self.window)["Width"],
                            self.display.window_info(self.window)["Height"]) == (before["Width"], before["Height"]),
                   what="the former size")


if __name__ == "__main__":
    unittest.main()
