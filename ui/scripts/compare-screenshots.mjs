// Compares two folders of screenshots taken by the browser tests (npm run test:browser writes
// them to screenshots/), e.g. before and after a change that must not change how the views look
// at rest:
//
//   node scripts/compare-screenshots.mjs BEFORE_DIR AFTER_DIR [--fuzz PERCENT] [--limit PERCENT]
//
// For each picture in both folders it prints the share of pixels that differ by more than
// --fuzz (2 % of the colour range by default: invisible rendering noise) and the root mean square
// difference. Exits 1 when a picture is missing from AFTER_DIR or more than --limit (0.5 %) of
// its pixels differ. Uses ImageMagick's compare.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const fuzz = option("--fuzz", 2);
const limit = option("--limit", 0.5);
const [before, after] = args;
if (!before || !after) {
  console.error("usage: compare-screenshots.mjs BEFORE_DIR AFTER_DIR [--fuzz PERCENT] [--limit PERCENT]");
  process.exit(2);
}

function metric(name, a, b, extra = []) {
  const run = spawnSync("compare", ["-metric", name, ...extra, a, b, "null:"], { encoding: "utf8" });
  // compare prints the measure on standard error and exits 1 when the pictures differ.
  return run.stderr.trim();
}

function size(file) {
  const [w, h] = spawnSync("identify", ["-format", "%w %h", file], { encoding: "utf8" }).stdout.split(" ").map(Number);
  return w * h;
}

let failed = false;
const names = readdirSync(before).filter((n) => n.endsWith(".png")).sort();
for (const name of names) {
  const a = join(before, name);
  const b = join(after, name);
  if (!existsSync(b)) {
    console.log(`${name.padEnd(34)} missing`);
    failed = true;
    continue;
  }
  const differing = Number(metric("AE", a, b, ["-fuzz", `${fuzz}%`]).split(" ")[0]);
  const share = (100 * differing) / size(a);
  const rmse = /\(([\d.e-]+)\)/.exec(metric("RMSE", a, b))?.[1] ?? "?";
  const over = !(share <= limit);
  failed ||= over;
  console.log(`${name.padEnd(34)} ${share.toFixed(3).padStart(7)} % pixels differ (fuzz ${fuzz} %), RMSE ${Number(rmse).toFixed(4)}${over ? "  OVER" : ""}`);
}
console.log(`${names.length} pictures compared; limit ${limit} % of pixels`);
process.exit(failed ? 1 : 0);
