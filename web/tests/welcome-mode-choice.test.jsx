import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { frame, renderAt } from "./render-app.jsx";

const PRIMARY_BUTTON =
  "w-full bg-blue-600 hover:bg-blue-700 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200";
const DISABLEABLE_PRIMARY_BUTTON =
  "w-full bg-blue-600 hover:bg-blue-700 disabled:bg-gray-300 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200";
const CARD_FIXED = "p-8 rounded-xl border-2 transition duration-200";
const CARD_SELECTED = `${CARD_FIXED} border-blue-600 bg-blue-50`;
const CARD_UNSELECTED = `${CARD_FIXED} border-gray-200 hover:border-gray-300`;

const MODES = [
  [
    "📱",
    "Telegram Only",
    "Control everything from Telegram. No desktop window \u2014 perfect for people always on their phone.",
  ],
  [
    "\u{1F5A5}\u{FE0F}",
    "Desktop App",
    "A dedicated app with buttons, chat box, and settings. Great for desktop-focused workflows.",
  ],
  ["\u{1F517}", "Both", "Use Telegram on mobile and the desktop app when at your computer. Best of both worlds."],
];

function modeCards() {
  return screen.getAllByRole("button").filter((button) => button.textContent !== "Continue");
}

describe("WelcomeScreen", () => {
  it("shows the title, pitch, button and hint with their exact look", () => {
    const { container } = renderAt("/");
    const root = frame(container).firstElementChild;
    expect(root).toHaveClass(
      "min-h-screen flex flex-col items-center justify-center bg-gradient-to-br from-blue-50 to-indigo-100 p-8",
      { exact: true },
    );
    const column = root.firstElementChild;
    expect(column).toHaveClass("max-w-2xl text-center", { exact: true });
    const [title, pitch, actions] = column.children;
    expect(title.tagName).toBe("H1");
    expect(title).toHaveClass("text-5xl font-bold text-gray-900 mb-6", { exact: true });
    expect(title.textContent).toBe("Kestrova");
    expect(pitch).toHaveClass("text-xl text-gray-600 mb-8 leading-relaxed", { exact: true });
    expect(pitch.textContent).toBe(
      "Turn your Telegram bot into a powerful command center. Connect to n8n, Odoo, Bitrix24, and more \u2014 all from a simple, beautiful interface.",
    );
    expect(actions).toHaveClass("space-y-4", { exact: true });
    const [button, hint] = actions.children;
    expect(button.tagName).toBe("BUTTON");
    expect(button).toHaveClass(PRIMARY_BUTTON, { exact: true });
    expect(button.textContent).toBe("Get Started");
    expect(button).not.toHaveAttribute("type");
    expect(hint).toHaveClass("text-sm text-gray-500", { exact: true });
    expect(hint.textContent).toBe("Takes less than 10 minutes to set up");
    expect(document.title).toBe("");
  });

  it("Get Started leads to the mode choice", async () => {
    const { user } = renderAt("/");
    await user.click(screen.getByRole("button", { name: "Get Started" }));
    expect(window.location.pathname).toBe("/mode-choice");
    expect(screen.getByRole("heading", { name: "Choose Your Mode" })).toBeInTheDocument();
  });
});

describe("ModeChoiceScreen", () => {
  it("shows the three mode cards in order, none chosen, and a disabled Continue", () => {
    const { container } = renderAt("/mode-choice");
    const root = frame(container).firstElementChild;
    expect(root).toHaveClass("min-h-screen flex flex-col items-center justify-center bg-gray-50 p-8", {
      exact: true,
    });
    const column = root.firstElementChild;
    expect(column).toHaveClass("max-w-2xl w-full", { exact: true });
    const [title, subtitle, grid, continueButton] = column.children;
    expect(title).toHaveClass("text-4xl font-bold text-gray-900 mb-4 text-center", { exact: true });
    expect(title.textContent).toBe("Choose Your Mode");
    expect(subtitle).toHaveClass("text-lg text-gray-600 mb-12 text-center", { exact: true });
    expect(subtitle.textContent).toBe("How do you want to use Kestrova?");
    expect(grid).toHaveClass("grid grid-cols-1 md:grid-cols-3 gap-6 mb-8", { exact: true });

    expect(grid.children).toHaveLength(MODES.length);
    MODES.forEach(([symbol, name, description], index) => {
      const card = grid.children[index];
      expect(card.tagName).toBe("BUTTON");
      expect(card).toHaveClass(CARD_UNSELECTED, { exact: true });
      const [symbolBox, heading, text] = card.children;
      expect(symbolBox).toHaveClass("text-6xl mb-4", { exact: true });
      expect(symbolBox.textContent).toBe(symbol);
      expect(heading.tagName).toBe("H3");
      expect(heading).toHaveClass("text-xl font-semibold mb-2", { exact: true });
      expect(heading.textContent).toBe(name);
      expect(text).toHaveClass("text-gray-600", { exact: true });
      expect(text.textContent).toBe(description);
    });

    expect(continueButton.textContent).toBe("Continue");
    expect(continueButton).toHaveClass(DISABLEABLE_PRIMARY_BUTTON, { exact: true });
    expect(continueButton).toBeDisabled();
  });

  it("a disabled Continue does nothing when clicked", async () => {
    const { user } = renderAt("/mode-choice");
    await user.click(screen.getByRole("button", { name: "Continue" }));
    expect(window.location.pathname).toBe("/mode-choice");
  });

  it("moves the choice to the last card clicked and keeps it on a second click", async () => {
    const { user } = renderAt("/mode-choice");
    const [telegram, desktop, both] = modeCards();
    await user.click(telegram);
    expect(telegram).toHaveClass(CARD_SELECTED, { exact: true });
    await user.click(both);
    await user.click(both);
    expect(telegram).toHaveClass(CARD_UNSELECTED, { exact: true });
    expect(desktop).toHaveClass(CARD_UNSELECTED, { exact: true });
    expect(both).toHaveClass(CARD_SELECTED, { exact: true });
    expect(screen.getByRole("button", { name: "Continue" })).toBeEnabled();
  });

  it.each(MODES.map(([, name], index) => [name, index]))(
    "choosing %s and continuing leads to the same Telegram set-up",
    async (_name, index) => {
      const { user } = renderAt("/mode-choice");
      await user.click(modeCards()[index]);
      await user.click(screen.getByRole("button", { name: "Continue" }));
      expect(window.location.pathname).toBe("/telegram-setup");
      const heading = screen.getByRole("heading", { level: 1 });
      expect(heading.textContent).toBe("Telegram Setup");
      expect(within(heading.parentElement).queryByText(/Telegram Only|Desktop App|Both/)).toBeNull();
    },
  );
});
