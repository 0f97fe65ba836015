import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { frame, renderAt } from "./render-app.jsx";

const SAVE = "Save my Telegram bot";
const SHOW_TUTORIAL = "Don't have one? Click to learn how (30 seconds)";
const CODE_CHIP = "bg-white px-2 py-1 rounded";

const STEPS = [
  "Open Telegram and search for @BotFather",
  'Tap "Start," then send the message /newbot',
  'Choose any name (e.g., "My Work Helper")',
  "Choose a username ending in bot (e.g., myworkhelper_bot)",
  "BotFather replies with a long code \u2014 that's your Bot Token",
  "Copy it and paste it back in this app",
];

const PICTURES = [
  ["/tutorials/botfather-step1.png", "Step 1"],
  ["/tutorials/botfather-step2.png", "Step 2"],
  ["/tutorials/botfather-step3.png", "Step 3"],
];

function tokenField() {
  return screen.getByPlaceholderText("Paste your Bot Token from @BotFather");
}

describe("TelegramSetupScreen", () => {
  it("starts with an empty masked field, the tutorial hidden and saving disabled", () => {
    const { container } = renderAt("/telegram-setup");
    const root = frame(container).firstElementChild;
    expect(root).toHaveClass("min-h-screen flex flex-col items-center justify-center bg-gray-50 p-8", {
      exact: true,
    });
    const column = root.firstElementChild;
    expect(column).toHaveClass("max-w-2xl w-full", { exact: true });
    const [title, subtitle, card, save] = column.children;
    expect(title).toHaveClass("text-4xl font-bold text-gray-900 mb-4 text-center", { exact: true });
    expect(title.textContent).toBe("Telegram Setup");
    expect(subtitle).toHaveClass("text-lg text-gray-600 mb-8 text-center", { exact: true });
    expect(subtitle.textContent).toBe("Connect your Telegram bot with a simple token");
    expect(card).toHaveClass("bg-white rounded-xl shadow-lg p-8 mb-6", { exact: true });

    const [label, field, hintLine] = card.children;
    expect(card.children).toHaveLength(3);
    expect(label.tagName).toBe("LABEL");
    expect(label).toHaveClass("block text-sm font-medium text-gray-700 mb-2", { exact: true });
    expect(label.textContent).toBe("Bot Token");
    expect(field).toBe(tokenField());
    expect(field).toHaveAttribute("type", "password");
    expect(field).toHaveValue("");
    expect(field).toHaveClass(
      "w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500 focus:border-transparent",
      { exact: true },
    );
    expect(field.closest("form")).toBeNull();
    expect(hintLine.tagName).toBe("P");
    expect(hintLine).toHaveClass("mt-2 text-sm text-gray-500", { exact: true });
    const toggle = hintLine.firstElementChild;
    expect(toggle.tagName).toBe("BUTTON");
    expect(toggle).toHaveClass("text-blue-600 hover:text-blue-700 font-medium", { exact: true });
    expect(toggle.textContent).toBe(SHOW_TUTORIAL);

    expect(save.textContent).toBe(SAVE);
    expect(save).toHaveClass(
      "w-full bg-blue-600 hover:bg-blue-700 disabled:bg-gray-300 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200",
      { exact: true },
    );
    expect(save).toBeDisabled();
  });

  it("enables saving for any non-empty token and disables it again when emptied", async () => {
    const { user } = renderAt("/telegram-setup");
    const save = screen.getByRole("button", { name: SAVE });
    await user.type(tokenField(), "x");
    expect(save).toBeEnabled();
    await user.type(tokenField(), "{Backspace}");
    expect(tokenField()).toHaveValue("");
    expect(save).toBeDisabled();
    await user.click(save);
    expect(window.location.pathname).toBe("/telegram-setup");
  });

  it.each([
    ["blanks only", "   "],
    ["blanks around a token", "  123456:ABC-def  "],
    ["any characters", "not a token ✓ <>&\""],
  ])("accepts %s unchanged and moves on", async (_case, token) => {
    const { user } = renderAt("/telegram-setup");
    await user.click(tokenField());
    await user.paste(token);
    expect(tokenField()).toHaveValue(token);
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(screen.getByRole("button", { name: SAVE }));
    expect(window.location.pathname).toBe("/integrations");
    expect(screen.queryByDisplayValue(token)).toBeNull();
  });

  it("ignores Enter in the token field", async () => {
    const { user } = renderAt("/telegram-setup");
    await user.type(tokenField(), "abc{Enter}");
    expect(window.location.pathname).toBe("/telegram-setup");
    expect(tokenField()).toHaveValue("abc");
  });

  it("opens the tutorial with its six steps and three pictures, and hides it again keeping the token", async () => {
    const { user } = renderAt("/telegram-setup");
    await user.type(tokenField(), "keep-me");
    await user.click(screen.getByRole("button", { name: SHOW_TUTORIAL }));

    const heading = screen.getByRole("heading", { name: "How to get your Bot Token:" });
    expect(heading.tagName).toBe("H3");
    expect(heading).toHaveClass("font-semibold text-lg mb-4", { exact: true });
    const panel = heading.parentElement;
    expect(panel).toHaveClass("mt-6 p-6 bg-blue-50 rounded-lg", { exact: true });
    expect(panel.previousElementSibling.tagName).toBe("P");

    const list = panel.querySelector("ol");
    expect(list).toHaveClass("list-decimal list-inside space-y-3", { exact: true });
    expect([...list.children].map((item) => item.textContent)).toEqual(STEPS);
    expect(list.children[0].querySelector("strong").textContent).toBe("@BotFather");
    const chips = [...list.querySelectorAll("code")];
    expect(chips.map((chip) => [chip.textContent, chip.className])).toEqual([
      ["/newbot", CODE_CHIP],
      ["bot", CODE_CHIP],
    ]);
    expect(chips[0].parentElement).toBe(list.children[1]);
    expect(chips[1].parentElement).toBe(list.children[3]);

    const pictureRow = list.nextElementSibling;
    expect(pictureRow).toHaveClass("mt-4 flex space-x-4", { exact: true });
    const images = [...pictureRow.children];
    expect(images.map((image) => [image.getAttribute("src"), image.getAttribute("alt")])).toEqual(PICTURES);
    for (const image of images) {
      expect(image.tagName).toBe("IMG");
      expect(image.className).toBe("w-1/3 rounded");
      expect(image.getAttributeNames().sort()).toEqual(["alt", "class", "src"]);
    }

    const hide = screen.getByRole("button", { name: "Hide tutorial" });
    await user.click(hide);
    expect(screen.queryByRole("heading", { name: "How to get your Bot Token:" })).toBeNull();
    expect(screen.queryAllByRole("img")).toHaveLength(0);
    expect(screen.getByRole("button", { name: SHOW_TUTORIAL })).toBeInTheDocument();
    expect(tokenField()).toHaveValue("keep-me");
  });

  it("starts empty again when the user comes back through history", async () => {
    const { user } = renderAt("/telegram-setup");
    await user.type(tokenField(), "secret");
    await user.click(screen.getByRole("button", { name: SHOW_TUTORIAL }));
    await user.click(screen.getByRole("button", { name: SAVE }));
    expect(window.location.pathname).toBe("/integrations");

    await act(async () => window.history.back());
    await waitFor(() => expect(window.location.pathname).toBe("/telegram-setup"));
    // The address changes before the router draws the screen for it.
    expect(await screen.findByPlaceholderText("Paste your Bot Token from @BotFather")).toHaveValue("");
    expect(screen.getByRole("button", { name: SAVE })).toBeDisabled();
    expect(screen.getByRole("button", { name: SHOW_TUTORIAL })).toBeInTheDocument();
  });
});
