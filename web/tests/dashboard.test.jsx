import { screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { frame, renderAt } from "./render-app.jsx";

const TAB_FIXED = "w-full text-left px-4 py-3 rounded-lg mb-2 capitalize";
const TAB_ACTIVE = `${TAB_FIXED} bg-blue-600 text-white`;
const TAB_INACTIVE = `${TAB_FIXED} text-gray-700 hover:bg-gray-100`;
const QUICK_BUTTONS = ["/sales", "/lead", "/report", "/invoice", "/task", "/meeting"];
const SETTINGS_ROW = "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg";

function tabs() {
  return within(screen.getByRole("navigation")).getAllByRole("button");
}

function mainArea(container) {
  return frame(container).firstElementChild.children[1];
}

function chatField() {
  return screen.getByPlaceholderText("Type a command...");
}

describe("DashboardScreen", () => {
  it("arrives on the chat tab with the hint and an empty field", () => {
    const { container } = renderAt("/dashboard");
    const root = frame(container).firstElementChild;
    expect(root).toHaveClass("min-h-screen bg-gray-50 flex", { exact: true });
    const [sidebar, main] = root.children;
    expect(sidebar).toHaveClass("w-64 bg-white shadow-lg", { exact: true });
    const [titleBlock, nav] = sidebar.children;
    expect(titleBlock).toHaveClass("p-6", { exact: true });
    const title = titleBlock.firstElementChild;
    expect(title.tagName).toBe("H2");
    expect(title).toHaveClass("text-2xl font-bold text-gray-900", { exact: true });
    expect(title.textContent).toBe("Dashboard");
    expect(nav.tagName).toBe("NAV");
    expect(nav).toHaveClass("px-4 pb-4", { exact: true });
    expect(tabs().map((tab) => tab.textContent)).toEqual(["chat", "buttons", "settings"]);
    expect(tabs().map((tab) => tab.className)).toEqual([TAB_ACTIVE, TAB_INACTIVE, TAB_INACTIVE]);

    expect(main).toHaveClass("flex-1 p-8", { exact: true });
    expect(main.children).toHaveLength(1);
    const panel = main.firstElementChild;
    expect(panel.className).toBe("");
    const [heading, chatCard] = panel.children;
    expect(heading.tagName).toBe("H3");
    expect(heading).toHaveClass("text-2xl font-bold mb-6", { exact: true });
    expect(heading.textContent).toBe("Chat");
    expect(chatCard).toHaveClass("bg-white rounded-xl shadow-lg p-6 h-96 flex flex-col", { exact: true });
    const [history, inputRow] = chatCard.children;
    expect(history).toHaveClass("flex-1 overflow-y-auto mb-4", { exact: true });
    expect(history.children).toHaveLength(1);
    expect(history.firstElementChild).toHaveClass("text-gray-500 text-center mt-20", { exact: true });
    expect(history.textContent).toBe("Type /help to see available commands");
    expect(inputRow).toHaveClass("flex space-x-2", { exact: true });
    const [field, send] = inputRow.children;
    expect(field).toBe(chatField());
    expect(field).toHaveValue("");
    expect(field).toHaveClass("flex-1 px-4 py-3 border border-gray-300 rounded-lg", { exact: true });
    expect(send.textContent).toBe("Send");
    expect(send).toHaveClass("bg-blue-600 text-white px-6 py-3 rounded-lg", { exact: true });
  });

  it("switches panels by tab without touching the address or history", async () => {
    const { user, container } = renderAt("/dashboard");
    const length = window.history.length;

    await user.click(tabs()[1]);
    expect(tabs().map((tab) => tab.className)).toEqual([TAB_INACTIVE, TAB_ACTIVE, TAB_INACTIVE]);
    expect(mainArea(container).children).toHaveLength(1);
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("Quick Buttons");
    expect(screen.queryByPlaceholderText("Type a command...")).toBeNull();
    const grid = screen.getByRole("heading", { level: 3 }).nextElementSibling;
    expect(grid).toHaveClass("grid grid-cols-2 md:grid-cols-3 gap-4", { exact: true });
    expect([...grid.children].map((button) => button.textContent)).toEqual(QUICK_BUTTONS);
    for (const button of grid.children) {
      expect(button).toHaveClass(
        "bg-white shadow-lg rounded-xl p-6 text-lg font-semibold text-blue-600 hover:bg-blue-50",
        { exact: true },
      );
    }

    await user.click(tabs()[2]);
    await user.click(tabs()[2]);
    expect(tabs().map((tab) => tab.className)).toEqual([TAB_INACTIVE, TAB_INACTIVE, TAB_ACTIVE]);
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("Settings");
    const settings = screen.getByRole("heading", { level: 3 }).nextElementSibling;
    expect(settings).toHaveClass("bg-white rounded-xl shadow-lg p-6 space-y-4", { exact: true });
    expect([...settings.children].map((child) => [child.tagName, child.textContent, child.className])).toEqual([
      ["BUTTON", "Re-run Setup Wizard", SETTINGS_ROW],
      ["BUTTON", "Add More Integrations", SETTINGS_ROW],
      ["BUTTON", "View Logs", SETTINGS_ROW],
      ["HR", "", ""],
      ["BUTTON", "Export My Config", `${SETTINGS_ROW} text-green-600`],
      ["BUTTON", "Reset Everything", `${SETTINGS_ROW} text-red-600`],
    ]);

    expect(window.location.pathname).toBe("/dashboard");
    expect(window.history.length).toBe(length);
  });

  it("keeps the chat text across tabs and shows it again without focus", async () => {
    const { user } = renderAt("/dashboard");
    await user.type(chatField(), "/sales today");
    await user.click(tabs()[1]);
    await user.click(tabs()[2]);
    await user.click(tabs()[0]);
    expect(chatField()).toHaveValue("/sales today");
    expect(chatField()).not.toHaveFocus();
  });

  it("starts afresh when loaded again", async () => {
    const first = renderAt("/dashboard");
    await first.user.type(chatField(), "gone");
    await first.user.click(tabs()[2]);
    first.unmount();
    renderAt("/dashboard");
    expect(tabs()[0]).toHaveClass(TAB_ACTIVE, { exact: true });
    expect(chatField()).toHaveValue("");
  });

  it("Send, Enter, the quick buttons and the settings actions do nothing", async () => {
    const fetch = vi.fn();
    const alert = vi.fn();
    vi.stubGlobal("fetch", fetch);
    vi.stubGlobal("alert", alert);
    const { user, container } = renderAt("/dashboard");
    const length = window.history.length;

    await user.type(chatField(), "/help{Enter}");
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(chatField()).toHaveValue("/help");
    expect(screen.getByText("Type /help to see available commands")).toBeInTheDocument();
    expect(chatField().closest("form")).toBeNull();

    for (const [tab, labels] of [
      [1, QUICK_BUTTONS],
      [2, ["Re-run Setup Wizard", "Add More Integrations", "View Logs", "Export My Config", "Reset Everything"]],
    ]) {
      await user.click(tabs()[tab]);
      const before = mainArea(container).innerHTML;
      for (const label of labels) await user.click(screen.getByRole("button", { name: label }));
      expect(mainArea(container).innerHTML).toBe(before);
    }

    expect(fetch).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
    expect(window.location.pathname).toBe("/dashboard");
    expect(window.history.length).toBe(length);
  });
});
