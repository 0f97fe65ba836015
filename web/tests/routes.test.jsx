import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { frame, renderAt } from "./render-app.jsx";

const SCREEN_TITLES = [
  ["/", "Kestrova"],
  ["/mode-choice", "Choose Your Mode"],
  ["/telegram-setup", "Telegram Setup"],
  ["/integrations", "Connect Your Tools"],
  ["/dashboard", "Dashboard"],
];

describe("routes", () => {
  it.each(SCREEN_TITLES)("%s shows its screen inside the app frame", (path, title) => {
    const { container } = renderAt(path);
    expect(frame(container)).toHaveClass("min-h-screen bg-gray-50", { exact: true });
    expect(frame(container).tagName).toBe("DIV");
    expect(frame(container).childElementCount).toBe(1);
    expect(screen.getByRole("heading", { level: title === "Dashboard" ? 2 : 1 })).toHaveTextContent(title);
  });

  it.each(["/Dashboard", "/DASHBOARD", "/dashboard/", "/dashboard?tab=buttons", "/dashboard#top", "/Mode-Choice/"])(
    "%s matches by path alone, ignoring case and a trailing slash",
    (path) => {
      renderAt(path);
      const expected = path.toLowerCase().startsWith("/mode-choice") ? "Choose Your Mode" : "Dashboard";
      expect(screen.getByRole("heading", { name: expected })).toBeInTheDocument();
    },
  );

  it.each(["/index.html", "/settings", "/dashboard/extra"])("%s matches no route and leaves the frame empty", (path) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container } = renderAt(path);
    expect(container.childElementCount).toBe(1);
    expect(frame(container)).toHaveClass("min-h-screen bg-gray-50", { exact: true });
    expect(frame(container)).toBeEmptyDOMElement();
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(`No routes matched location "${path}"`));
  });
});

describe("navigation", () => {
  it("walks forward through the five screens, one history push each, carrying no state and storing nothing", async () => {
    localStorage.clear();
    sessionStorage.clear();
    const { user } = renderAt("/");
    const steps = [
      [async () => user.click(screen.getByRole("button", { name: "Get Started" })), "/mode-choice"],
      [
        async () => {
          await user.click(screen.getByRole("button", { name: /Desktop App/ }));
          await user.click(screen.getByRole("button", { name: "Continue" }));
        },
        "/telegram-setup",
      ],
      [
        async () => {
          await user.type(screen.getByPlaceholderText("Paste your Bot Token from @BotFather"), "123:abc");
          await user.click(screen.getByRole("button", { name: "Save my Telegram bot" }));
        },
        "/integrations",
      ],
      [async () => user.click(screen.getByRole("button", { name: "Test & Finish" })), "/dashboard"],
    ];

    for (const [act, path] of steps) {
      const length = window.history.length;
      await act();
      expect(window.location.pathname).toBe(path);
      expect(window.history.length).toBe(length + 1);
      expect(window.history.state?.usr ?? null).toBeNull();
    }
    expect(screen.getByRole("heading", { name: "Dashboard" })).toBeInTheDocument();
    expect(localStorage.length).toBe(0);
    expect(sessionStorage.length).toBe(0);
    expect(document.cookie).toBe("");
  });

  it("going back in history shows the earlier screen afresh", async () => {
    const { user } = renderAt("/mode-choice");
    await user.click(screen.getByRole("button", { name: /Both/ }));
    await user.click(screen.getByRole("button", { name: "Continue" }));
    expect(screen.getByRole("heading", { name: "Telegram Setup" })).toBeInTheDocument();

    await act(async () => window.history.back());
    await waitFor(() => expect(screen.getByRole("heading", { name: "Choose Your Mode" })).toBeInTheDocument());
    expect(screen.getByRole("button", { name: "Continue" })).toBeDisabled();
    for (const card of screen.getAllByRole("button", { name: /Telegram Only|Desktop App|Both/ })) {
      expect(card).toHaveClass("border-gray-200", "hover:border-gray-300");
    }
  });
});
