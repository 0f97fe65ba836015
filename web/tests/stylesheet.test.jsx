import { readFileSync } from "node:fs";
import { join } from "node:path";
import { screen } from "@testing-library/react";
import autoprefixer from "autoprefixer";
import postcss from "postcss";
import tailwindcss from "tailwindcss";
import { beforeAll, describe, expect, it } from "vitest";
import config from "../tailwind.config.js";
import { renderAt } from "./render-app.jsx";

// Every screen in each of its looks, so that both alternatives of each state-dependent class show up.
const SCREEN_STATES = [
  ["/", async () => {}],
  ["/mode-choice", async (user) => user.click(screen.getByRole("button", { name: /Both/ }))],
  ["/telegram-setup", async (user) => user.click(screen.getByRole("button", { name: /Don't have one/ }))],
  [
    "/integrations",
    async (user) => user.click(screen.getAllByRole("button").find((button) => button.textContent === "")),
  ],
  ["/dashboard", async () => {}],
  ["/dashboard", async (user) => user.click(screen.getByRole("button", { name: "buttons" }))],
  ["/dashboard", async (user) => user.click(screen.getByRole("button", { name: "settings" }))],
];

async function classesInUse() {
  const classes = new Set();
  for (const [path, reach] of SCREEN_STATES) {
    const { user, container, unmount } = renderAt(path);
    await reach(user);
    for (const element of container.querySelectorAll("[class]")) element.classList.forEach((name) => classes.add(name));
    unmount();
  }
  return classes;
}

function generate() {
  const source = readFileSync(join(import.meta.dirname, "..", "src", "index.css"), "utf8");
  return postcss([tailwindcss(config), autoprefixer]).process(source, { from: undefined });
}

// The class a utility rule is for, unescaped: ".hover\\:bg-blue-700:hover" is for "hover:bg-blue-700".
function classOf(selector) {
  const match = /^\.((?:\\.|[^\s:\\>.~[])+)/.exec(selector);
  return match && match[1].replace(/\\(.)/g, "$1");
}

let sheet;
// The top-level nodes of the generated sheet as text, in order, so that tests can compare positions.
let nodes;
let classes;

beforeAll(async () => {
  sheet = await generate();
  nodes = sheet.root.nodes
    .filter((node) => node.type !== "comment")
    .map((node) => (node.type === "rule" ? node.selector : `@${node.name} ${node.params}`));
  classes = await classesInUse();
});

function position(selector) {
  const index = nodes.findIndex((node) => node === selector || node.startsWith(`${selector} `));
  expect(index, selector).toBeGreaterThanOrEqual(0);
  return index;
}

describe("stylesheet", () => {
  it("has a rule for every class the screens use, and none for anything else", () => {
    const ruled = new Set();
    sheet.root.walkRules((rule) => {
      const name = classOf(rule.selector);
      if (name) ruled.add(name);
    });
    expect([...ruled].sort()).toEqual([...classes].sort());
  });

  it("puts the body rule after the utilities and before the state variants, with md last", () => {
    const body = nodes.lastIndexOf("body");
    expect(body).toBeGreaterThan(position(".duration-200"));
    expect(body).toBeGreaterThan(position(".w-full"));
    expect(body).toBeLessThan(position(".hover\\:bg-blue-700:hover"));
    expect(nodes.at(-1)).toBe("@media (min-width: 768px)");
    expect(nodes.filter((node) => node.startsWith("@"))).toEqual(["@media (min-width: 768px)"]);
  });

  it.each([
    [".transition", ".duration-200"],
    [".hover\\:bg-blue-700:hover", ".disabled\\:bg-gray-300:disabled"],
    [".border-gray-300", ".focus\\:border-transparent:focus"],
    [".border-gray-200", ".hover\\:border-gray-300:hover"],
  ])("%s comes before %s", (earlier, later) => {
    expect(position(earlier)).toBeLessThan(position(later));
  });

  it("writes the body rule as designed and loads nothing further", () => {
    const bodyRules = [];
    sheet.root.walkRules("body", (rule) => bodyRules.push(rule));
    const own = bodyRules.at(-1);
    const declarations = Object.fromEntries(own.nodes.map((declaration) => [declaration.prop, declaration.value]));
    expect(declarations.margin).toBe("0");
    expect(declarations["font-family"].replace(/["']/g, "").replace(/\s*,\s*/g, ",")).toBe(
      "-apple-system,BlinkMacSystemFont,Segoe UI,Roboto,Oxygen,Ubuntu,Cantarell,Fira Sans,Droid Sans,Helvetica Neue,sans-serif",
    );
    expect(declarations["-webkit-font-smoothing"]).toBe("antialiased");
    expect(declarations["-moz-osx-font-smoothing"]).toBe("grayscale");
    expect(sheet.css).not.toMatch(/url\(|@import|@font-face|@keyframes/);
    const media = sheet.root.nodes.find((node) => node.type === "atrule" && node.name === "media");
    expect(media.nodes.map((rule) => rule.selector)).toEqual([".md\\:grid-cols-3"]);
  });
});
