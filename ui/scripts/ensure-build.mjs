// Builds dist/index.html when it is missing or older than any source of the
// page, then copies it for the browser tests, so that another build of dist/
// (the launcher's CMake build runs one) cannot pull the file from under them.
import { execSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const root = new URL("..", import.meta.url).pathname;
const output = join(root, "dist", "index.html");
const sources = ["src", "config", "index.html", "vite.config.ts", "package.json", "package-lock.json"];

function newestTime(path) {
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  return readdirSync(path).reduce((newest, name) => Math.max(newest, newestTime(join(path, name))), info.mtimeMs);
}

const builtAt = existsSync(output) ? statSync(output).mtimeMs : 0;
const changedAt = Math.max(...sources.map((s) => join(root, s)).filter(existsSync).map(newestTime));
if (builtAt < changedAt) {
  console.log("Building the page...");
  execSync("npm run build", { cwd: root, stdio: "inherit" });
} else {
  console.log("dist/index.html is up to date.");
}

mkdirSync(join(root, "test-results"), { recursive: true });
copyFileSync(output, join(root, "test-results", "index.html"));
