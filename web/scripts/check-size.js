// Checks web/dist after `npm run build`: the shell embeds exactly these three files, by name,
// so anything else there, a missing reference or an oversized bundle must fail the build.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const DIST = join(dirname(fileURLToPath(import.meta.url)), "..", "dist");
const SCRIPT_LIMIT = 191_000;
const STYLESHEET_LIMIT = 14_000;
const SCRIPT_NAME = /^assets\/index-[A-Za-z0-9_-]{8}\.js$/;
const STYLESHEET_NAME = /^assets\/index-[A-Za-z0-9_-]{8}\.css$/;

function listFiles(directory) {
  return readdirSync(directory, { withFileTypes: true }).flatMap((entry) => {
    const path = join(directory, entry.name);
    return entry.isDirectory() ? listFiles(path) : [relative(DIST, path).split("\\").join("/")];
  });
}

function check() {
  const problems = [];
  let files;
  try {
    files = listFiles(DIST).sort();
  } catch (error) {
    return [`cannot read ${DIST}: ${error.message}`];
  }

  const scripts = files.filter((file) => SCRIPT_NAME.test(file));
  const stylesheets = files.filter((file) => STYLESHEET_NAME.test(file));
  const others = files.filter((file) => file !== "index.html" && !scripts.includes(file) && !stylesheets.includes(file));
  if (!files.includes("index.html")) problems.push("dist/index.html is missing");
  if (scripts.length !== 1) problems.push(`expected one script bundle, found ${scripts.length}`);
  if (stylesheets.length !== 1) problems.push(`expected one stylesheet, found ${stylesheets.length}`);
  for (const file of others) problems.push(`unexpected file dist/${file}`);

  const limits = [
    [scripts[0], SCRIPT_LIMIT],
    [stylesheets[0], STYLESHEET_LIMIT],
  ];
  for (const [file, limit] of limits) {
    if (!file) continue;
    const size = statSync(join(DIST, file)).size;
    console.log(`dist/${file}: ${size} bytes (limit ${limit})`);
    if (size > limit) problems.push(`dist/${file} is ${size} bytes, over the limit of ${limit}`);
  }

  if (files.includes("index.html") && scripts.length === 1 && stylesheets.length === 1) {
    const html = readFileSync(join(DIST, "index.html"), "utf8");
    const scriptAt = html.indexOf(`<script type="module" crossorigin src="/${scripts[0]}"></script>`);
    const stylesheetAt = html.indexOf(`<link rel="stylesheet" crossorigin href="/${stylesheets[0]}">`);
    const headEnd = html.indexOf("</head>");
    if (scriptAt < 0) problems.push(`index.html does not load /${scripts[0]} as a module script`);
    if (stylesheetAt < 0) problems.push(`index.html does not link /${stylesheets[0]}`);
    if (scriptAt >= 0 && stylesheetAt >= 0 && !(scriptAt < stylesheetAt && stylesheetAt < headEnd)) {
      problems.push("index.html must name the script before the stylesheet, both in the head");
    }
  }
  return problems;
}

const problems = check();
for (const problem of problems) console.error(`check-size: ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
