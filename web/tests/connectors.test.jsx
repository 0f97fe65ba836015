import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { frame, renderAt } from "./render-app.jsx";

const NAMES = ["n8n", "Odoo", "Bitrix24", "Custom Webhook"];
const IDS = ["n8n", "odoo", "bitrix", "custom"];
const TRACK_FIXED = "relative inline-flex h-6 w-11 items-center rounded-full transition-colors";
const KNOB_FIXED = "inline-block h-4 w-4 transform rounded-full bg-white transition-transform";
const FIELD = "w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500";
const URL_TIP = "Find this in your n8n workflow settings or Odoo webhook configuration";
const KEY_TIP = "Generate this in your service's API settings";

function cards() {
  return screen.getAllByRole("heading", { level: 3 }).map((heading) => heading.closest(".shadow-lg"));
}

function card(name) {
  return cards().find((candidate) => within(candidate).queryByRole("heading", { name }));
}

function toggleOf(name) {
  return card(name).querySelector("button");
}

function urlField(name) {
  return within(card(name)).getByPlaceholderText(/^https:\/\//);
}

function keyField(name) {
  return within(card(name)).getByPlaceholderText("STORED_IN_OS_KEYCHAIN");
}

function testButton(name) {
  return within(card(name)).getByRole("button", { name: "✅ Test Connection" });
}

function stubPage(fetchImplementation) {
  const fetch = vi.fn(fetchImplementation);
  const alert = vi.fn();
  vi.stubGlobal("fetch", fetch);
  vi.stubGlobal("alert", alert);
  return { fetch, alert };
}

describe("ConnectorsScreen layout", () => {
  it("shows four cards in order, each switched off with no fields", () => {
    const { container } = renderAt("/integrations");
    const root = frame(container).firstElementChild;
    expect(root).toHaveClass("min-h-screen bg-gray-50 p-8", { exact: true });
    const column = root.firstElementChild;
    expect(column).toHaveClass("max-w-4xl mx-auto", { exact: true });
    const [title, intro, stack, finish] = column.children;
    expect(title).toHaveClass("text-4xl font-bold text-gray-900 mb-4", { exact: true });
    expect(title.textContent).toBe("Connect Your Tools");
    expect(intro).toHaveClass("text-lg text-gray-600 mb-8", { exact: true });
    expect(intro.textContent).toBe(
      "Enable the services you want to control. Each requires a simple webhook URL and API key.",
    );
    expect(stack).toHaveClass("space-y-6", { exact: true });
    expect(finish.textContent).toBe("Test & Finish");
    expect(finish).toHaveClass(
      "mt-8 w-full bg-blue-600 hover:bg-blue-700 text-white font-semibold py-4 px-8 rounded-lg text-lg",
      { exact: true },
    );

    expect([...stack.children]).toEqual(cards());
    expect(cards().map((each) => each.querySelector("h3").textContent)).toEqual(NAMES);
    for (const each of cards()) {
      expect(each).toHaveClass("bg-white rounded-xl shadow-lg p-6", { exact: true });
      expect(each.children).toHaveLength(1);
      const header = each.firstElementChild;
      expect(header).toHaveClass("flex items-center justify-between mb-4", { exact: true });
      expect(header.querySelector("h3")).toHaveClass("text-xl font-semibold", { exact: true });
      const track = header.querySelector("button");
      expect(track.textContent).toBe("");
      expect(track).toHaveClass(`${TRACK_FIXED} bg-gray-200`, { exact: true });
      expect(track.firstElementChild).toHaveClass(`${KNOB_FIXED} translate-x-1`, { exact: true });
      expect(within(each).queryByRole("textbox")).toBeNull();
    }
  });

  it("enabling a card shows empty fields with placeholders, tooltips and its test button", async () => {
    const { user } = renderAt("/integrations");
    for (const [index, name] of NAMES.entries()) {
      await user.click(toggleOf(name));
      const track = toggleOf(name);
      expect(track).toHaveClass(`${TRACK_FIXED} bg-blue-600`, { exact: true });
      expect(track.firstElementChild).toHaveClass(`${KNOB_FIXED} translate-x-6`, { exact: true });

      const block = card(name).children[1];
      expect(block).toHaveClass("space-y-4", { exact: true });
      const labels = [...block.querySelectorAll("label")];
      expect(labels.map((label) => label.firstChild.textContent)).toEqual(["Webhook URL", "API Key"]);
      for (const label of labels) {
        expect(label).toHaveClass("block text-sm font-medium text-gray-700 mb-2", { exact: true });
        expect(label).not.toHaveAttribute("for");
      }
      const marks = labels.map((label) => label.querySelector("span"));
      expect(marks.map((mark) => [mark.textContent, mark.title])).toEqual([
        ["?", URL_TIP],
        ["?", KEY_TIP],
      ]);
      for (const mark of marks) expect(mark).toHaveClass("ml-2 text-gray-400 cursor-help", { exact: true });

      const url = urlField(name);
      expect(url).toHaveValue("");
      expect(url).toHaveClass(FIELD, { exact: true });
      const host = new URL(url.placeholder).hostname;
      expect(host).toContain(IDS[index]);
      const key = keyField(name);
      expect(key).toHaveAttribute("type", "password");
      expect(key).toHaveValue("");
      expect(key).toHaveClass(FIELD, { exact: true });
      expect(testButton(name)).toHaveClass(
        "bg-green-600 hover:bg-green-700 text-white font-medium py-2 px-6 rounded-lg",
        { exact: true },
      );
      expect(testButton(name)).toBeEnabled();
    }
  });

  it("keeps typed values while a card is switched off and shows them again", async () => {
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Odoo"));
    await user.type(urlField("Odoo"), " https://odoo.test/hook ");
    await user.type(keyField("Odoo"), "k-1");
    await user.click(toggleOf("Odoo"));
    expect(within(card("Odoo")).queryByPlaceholderText("STORED_IN_OS_KEYCHAIN")).toBeNull();
    expect(toggleOf("Odoo")).toHaveClass(`${TRACK_FIXED} bg-gray-200`, { exact: true });

    await user.click(toggleOf("Odoo"));
    expect(urlField("Odoo")).toHaveValue(" https://odoo.test/hook ");
    expect(keyField("Odoo")).toHaveValue("k-1");
    expect(toggleOf("n8n")).toHaveClass(`${TRACK_FIXED} bg-gray-200`, { exact: true });
  });

  it("Test & Finish goes to the dashboard without testing anything", async () => {
    const { fetch, alert } = stubPage(async () => new Response("{}"));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("n8n"));
    await user.click(screen.getByRole("button", { name: "Test & Finish" }));
    expect(window.location.pathname).toBe("/dashboard");
    expect(fetch).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
  });
});

describe("connection test request", () => {
  it.each([
    ["nothing typed", async () => {}, '{"target":"bitrix"}'],
    [
      "only the address",
      async (user) => user.type(urlField("Bitrix24"), "https://b.test/x"),
      '{"target":"bitrix","webhookUrl":"https://b.test/x"}',
    ],
    ["only the key", async (user) => user.type(keyField("Bitrix24"), "k"), '{"target":"bitrix","apiKey":"k"}'],
    [
      "both, blanks kept",
      async (user) => {
        await user.type(keyField("Bitrix24"), " key ");
        await user.type(urlField("Bitrix24"), "u \u00e9");
      },
      '{"target":"bitrix","webhookUrl":"u \u00e9","apiKey":" key "}',
    ],
    [
      "both typed then emptied",
      async (user) => {
        await user.type(urlField("Bitrix24"), "u");
        await user.type(keyField("Bitrix24"), "k");
        await user.clear(urlField("Bitrix24"));
        await user.clear(keyField("Bitrix24"));
      },
      '{"target":"bitrix","webhookUrl":"","apiKey":""}',
    ],
  ])("with %s sends the compact body in key order", async (_case, fill, body) => {
    const { fetch } = stubPage(async () => new Response('{"success":true}'));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Bitrix24"));
    await fill(user);
    await user.click(testButton("Bitrix24"));
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
    expect(fetch).toHaveBeenCalledWith("/api/test-connector", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body,
    });
  });

  it("two quick clicks send two requests and raise two alerts", async () => {
    const { fetch, alert } = stubPage(async () => new Response('{"success":true}'));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Custom Webhook"));
    await user.dblClick(testButton("Custom Webhook"));
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(2));
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(alert).toHaveBeenNthCalledWith(2, "✅ custom connection successful!");
  });

  it("an alert still follows when the screen is left while the test runs", async () => {
    let answer;
    const { alert } = stubPage(() => new Promise((resolve) => (answer = resolve)));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("n8n"));
    await user.click(testButton("n8n"));
    await user.click(screen.getByRole("button", { name: "Test & Finish" }));
    expect(screen.getByRole("heading", { name: "Dashboard" })).toBeInTheDocument();
    expect(alert).not.toHaveBeenCalled();
    answer(new Response('{"success":false,"message":"late"}'));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("❌ n8n connection failed: late"));
  });
});

describe("connection test outcome", () => {
  const SUCCESS = "✅ bitrix connection successful!";
  const FAILED = "❌ bitrix connection failed: ";

  it.each([
    ["success true", { success: true, message: "ignored" }, 200, SUCCESS],
    ["success a non-zero number", { success: 2 }, 200, SUCCESS],
    ["success a non-empty text", { success: "yes" }, 200, SUCCESS],
    ["success an object", { success: {} }, 200, SUCCESS],
    ["success a list", { success: [] }, 200, SUCCESS],
    ["success true with an error status", { success: true }, 500, SUCCESS],
    ["success false with a message", { success: false, message: "bad key" }, 200, `${FAILED}bad key`],
    ["success false without a message", { success: false }, 200, `${FAILED}undefined`],
    ["a null message", { success: false, message: null }, 200, `${FAILED}null`],
    ["a numeric message", { success: 0, message: 42.5 }, 200, `${FAILED}42.5`],
    ["success an empty text", { success: "", message: "" }, 200, FAILED],
    ["no success field", { message: "m" }, 200, `${FAILED}m`],
    ["a list reply", [true], 200, `${FAILED}undefined`],
    ["a number reply", 1, 200, `${FAILED}undefined`],
    ["a text reply", "ok", 200, `${FAILED}undefined`],
    ["a boolean reply", true, 200, `${FAILED}undefined`],
    ["a failure body with an error status", { success: false, message: "down" }, 503, `${FAILED}down`],
  ])("%s", async (_case, reply, status, text) => {
    const { alert } = stubPage(async () => new Response(JSON.stringify(reply), { status }));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Bitrix24"));
    await user.type(keyField("Bitrix24"), "very-secret");
    await user.click(testButton("Bitrix24"));
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    expect(alert).toHaveBeenCalledWith(text);
    expect(alert.mock.calls[0][0]).not.toContain("very-secret");
  });

  it.each([
    ["a JSON null reply", async () => new Response("null"), /^❌ Error testing odoo: .*null/],
    [
      "the entry document as the reply",
      async () => new Response("<!doctype html><html lang=\"en\"></html>", { status: 200 }),
      /^❌ Error testing odoo: .+/,
    ],
    ["an empty reply", async () => new Response(""), /^❌ Error testing odoo: .+/],
    [
      "a failed request",
      async () => Promise.reject(new TypeError("Failed to fetch")),
      /^❌ Error testing odoo: Failed to fetch$/,
    ],
    ["a thrown value that is no error", async () => Promise.reject("offline"), /^❌ Error testing odoo: offline$/],
  ])("%s raises the error alert", async (_case, respond, text) => {
    const { alert } = stubPage(respond);
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Odoo"));
    await user.click(testButton("Odoo"));
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    expect(alert.mock.calls[0][0]).toMatch(text);
    expect(alert.mock.calls[0][0]).not.toContain("undefined");
  });

  it("the error alert carries the engine's JSON parse message", async () => {
    const html = "<!doctype html>";
    let parseMessage;
    try {
      JSON.parse(html);
    } catch (error) {
      parseMessage = error.message;
    }
    const { alert } = stubPage(async () => new Response(html));
    const { user } = renderAt("/integrations");
    await user.click(toggleOf("Odoo"));
    await user.click(testButton("Odoo"));
    await waitFor(() => expect(alert).toHaveBeenCalledWith(`❌ Error testing odoo: ${parseMessage}`));
  });
});
