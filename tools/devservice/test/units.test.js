import { test } from "node:test";
import assert from "node:assert/strict";
import { parseRange } from "../src/byte_range.js";
import { parseConfig, DEFAULT_PORT } from "../src/config.js";
import { damageZip, largestEntryData } from "../src/zip_damage.js";
import { signToken, verifyToken } from "../src/jwt.js";
import { RateLimiter } from "../src/rate_limiter.js";
import { storedZip } from "../testkit/harness.js";

test("parseRange", () => {
  const cases = [
    [undefined, 100, { kind: "full" }],
    ["bytes=0-9", 100, { kind: "partial", start: 0, end: 9 }],
    ["bytes=90-", 100, { kind: "partial", start: 90, end: 99 }],
    ["bytes=90-500", 100, { kind: "partial", start: 90, end: 99 }],
    ["bytes=-10", 100, { kind: "partial", start: 90, end: 99 }],
    ["bytes=-500", 100, { kind: "partial", start: 0, end: 99 }],
    ["bytes=100-", 100, { kind: "unsatisfiable" }],
    ["bytes=-0", 100, { kind: "unsatisfiable" }],
    ["bytes=0-", 0, { kind: "unsatisfiable" }],
    ["bytes=9-0", 100, { kind: "full" }],
    ["bytes=0-1,3-4", 100, { kind: "full" }],
    ["bytes=-", 100, { kind: "full" }],
    ["bytes=a-b", 100, { kind: "full" }],
  ];
  for (const [header, size, expected] of cases) assert.deepEqual(parseRange(header, size), expected, String(header));
});

test("parseConfig: defaults, environment, flags, errors", () => {
  const base = parseConfig([], { HOME: "/home/u" }, "/srv").config;
  assert.equal(base.host, "127.0.0.1");
  assert.equal(base.port, DEFAULT_PORT);
  assert.equal(base.releasesDir, "/srv/releases");
  assert.equal(base.testMode, false);
  assert.equal(base.cutAfterBytes, -1);

  const cases = [
    [["--port", "9000"], {}, { port: 9000 }],
    [[], { QUELLIX_DEVSERVICE_PORT: "9100", QUELLIX_DEVSERVICE_TEST_MODE: "1" }, { port: 9100, testMode: true }],
    [["--port", "9200"], { QUELLIX_DEVSERVICE_PORT: "9100" }, { port: 9200 }],
    [["--data", "d", "--releases", "r"], {}, { dataDir: "/srv/d", releasesDir: "/srv/r" }],
    [[], { QUELLIX_DEVSERVICE_DATA: "/x", QUELLIX_DEVSERVICE_RELEASES: "/y" }, { dataDir: "/x", releasesDir: "/y" }],
    [["--throttle", "2m", "--cut-after", "512k", "--cut-count", "3"], {}, { throttleBytesPerSecond: 2097152, cutAfterBytes: 524288, cutCount: 3 }],
    [[], { QUELLIX_DEVSERVICE_THROTTLE: "1000", QUELLIX_DEVSERVICE_CUT_AFTER: "0" }, { throttleBytesPerSecond: 1000, cutAfterBytes: 0 }],
    [["--corrupt-delta"], {}, { corruptDelta: "extract" }],
    [["--corrupt-delta", "digest", "--test-mode"], {}, { corruptDelta: "digest", testMode: true }],
    [["--public-url", "http://host:1/"], {}, { publicUrl: "http://host:1" }],
    [["--codes-file", "c.txt"], {}, { codesFile: "/srv/c.txt" }],
    [[], { QUELLIX_DEVSERVICE_CODES_FILE: "/k/codes" }, { codesFile: "/k/codes" }],
    [["--allow-origin", "a://b"], { QUELLIX_DEVSERVICE_ORIGINS: "c://d, e://f" }, { extraOrigins: ["c://d", "e://f", "a://b"] }],
  ];
  for (const [argv, env, expected] of cases) {
    const parsed = parseConfig(argv, { HOME: "/home/u", ...env }, "/srv");
    assert.equal(parsed.error, undefined, argv.join(" "));
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(parsed.config[key], value, `${argv.join(" ")} ${key}`);
  }
  const errors = [
    [["--port", "70000"], /--port/],
    [["--port"], /needs a value/],
    [["--throttle", "fast"], /throttle/],
    [["--corrupt-delta", "maybe"], /corrupt-delta/],
    [["--token-ttl", "0"], /token-ttl/],
    [["--public-url", "ftp://x"], /public-url/],
    [["--frobnicate"], /unknown option/],
  ];
  for (const [argv, pattern] of errors) assert.match(parseConfig(argv, {}, "/srv").error, pattern, argv.join(" "));
  assert.equal(parseConfig(["--help"], {}).help, true);
});

test("damageZip inverts one byte inside the largest entry", () => {
  const zip = storedZip([["a.txt", "small"], ["b.bin", "B".repeat(1000)], ["c.txt", "mid".repeat(10)]]);
  const entry = largestEntryData(zip);
  assert.equal(entry.length, 1000);
  const damaged = damageZip(zip);
  const differing = [...zip.keys()].filter((i) => zip[i] !== damaged[i]);
  assert.deepEqual(differing, [entry.start + 500]);
  assert.equal(damaged[entry.start + 500], zip[entry.start + 500] ^ 0xff);
  for (const notZip of [Buffer.alloc(0), Buffer.from("not a zip at all, just text"), storedZip([])]) {
    assert.equal(damageZip(notZip), null);
  }
});

test("JWT sign and verify", () => {
  const token = signToken({ sub: "1", exp: 100 }, "secret");
  assert.deepEqual(verifyToken(token, "secret", 99_999).claims, { sub: "1", exp: 100 });
  const cases = [
    [token, "secret", 100_000, "token expired"],
    [token, "other", 0, "bad signature"],
    [signToken({ sub: "1" }, "secret"), "secret", 0, "missing expiry"],
    ["a.b", "secret", 0, "malformed token"],
    ["a.b.c", "secret", 0, "malformed token"],
  ];
  for (const [t, secret, now, error] of cases) assert.equal(verifyToken(t, secret, now).error, error);
});

test("RateLimiter counts events within the window", () => {
  let t = 0;
  const limiter = new RateLimiter(() => t);
  for (let i = 0; i < 3; i++) {
    assert.equal(limiter.allows("k", 3, 1000), true);
    limiter.record("k");
    t += 100;
  }
  assert.equal(limiter.allows("k", 3, 1000), false);
  assert.equal(limiter.allows("other", 3, 1000), true);
  t = 1001;
  assert.equal(limiter.allows("k", 3, 1000), true);
  limiter.record("k");
  limiter.clear("k");
  assert.equal(limiter.allows("k", 1, 1000), true);
});

test("RateLimiter forgets keys whose events are older than a day", () => {
  let t = 0;
  const limiter = new RateLimiter(() => t);
  for (let i = 0; i < 999; i++) limiter.record(`ip-${i}`);
  assert.equal(limiter.events.size, 999);
  t = 24 * 3600 * 1000 + 1;
  limiter.record("late"); // the thousandth record prunes
  assert.deepEqual([...limiter.events.keys()], ["late"]);
});
