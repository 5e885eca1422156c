import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import Database from "better-sqlite3";
import { startService, passwordDigest, tempDir } from "../testkit/harness.js";
import { parseConfig } from "../src/config.js";

function modeOf(file) {
  return fs.statSync(file).mode & 0o777;
}

function requestWithHost(url, host) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { headers: { Host: host } }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", reject);
    req.end();
  });
}

test("concurrent wrong passwords are held to the per-minute limit", async () => {
  const s = await startService();
  try {
    const account = "crowd@example.com";
    await s.register("email", account, "right");
    const wrong = passwordDigest("wrong", account);
    const answers = await Promise.all(
      Array.from({ length: 40 }, () => s.api("/auth/login", { body: { type: "email", account, password: wrong } })),
    );
    const errors = answers.map((a) => a.body.error);
    assert.equal(errors.filter((e) => e === "error.wrong_password").length, 5, errors.join(","));
    assert.equal(errors.filter((e) => e === "error.login_too_frequent").length, 35, errors.join(","));
    const right = await s.api("/auth/login", { body: { type: "email", account, password: passwordDigest("right", account) } });
    assert.equal(right.body.error, "error.login_too_frequent");
  } finally {
    await s.stop();
  }
});

test("successful sign-ins do not use up the address's allowance", async () => {
  const s = await startService();
  try {
    await s.register("email", "often@example.com", "pw");
    for (let i = 0; i < 25; i++) await s.signIn("often@example.com", "pw");
  } finally {
    await s.stop();
  }
});

test("the data folder and the store are readable by their owner only", async () => {
  const parent = tempDir();
  const dataDir = path.join(parent, "data");
  const previous = process.umask(0o022);
  let s;
  try {
    s = await startService({ dataDir });
  } finally {
    process.umask(previous);
  }
  try {
    await s.register("email", "own@example.com", "pw");
    assert.equal(modeOf(dataDir), 0o700);
    const files = fs.readdirSync(dataDir);
    assert.ok(files.includes("devservice.sqlite3"), files.join(","));
    for (const name of files) assert.equal(modeOf(path.join(dataDir, name)) & 0o077, 0, name);
  } finally {
    await s.stop();
  }
});

test("an existing data folder and store are made owner-only", async () => {
  const dataDir = tempDir();
  fs.chmodSync(dataDir, 0o755);
  const file = path.join(dataDir, "devservice.sqlite3");
  new Database(file).close();
  fs.chmodSync(file, 0o644);
  const s = await startService({ dataDir });
  try {
    assert.equal(modeOf(dataDir), 0o700);
    assert.equal(modeOf(file), 0o600);
  } finally {
    await s.stop();
  }
});

test("verification codes are stored as keyed digests", async () => {
  const stored = [];
  for (let i = 0; i < 2; i++) {
    const s = await startService({ makeCode: () => "424242" });
    try {
      await s.api("/auth/send-code", { body: { type: "phone", target: "13700000000", lang: "en", scene: "login" } });
    } finally {
      await s.stop();
    }
    const db = new Database(path.join(s.dataDir, "devservice.sqlite3"), { readonly: true });
    stored.push(db.prepare("SELECT code_hash FROM verification_codes").get().code_hash);
    db.close();
  }
  const plain = crypto.createHash("sha256").update("424242").digest("hex");
  assert.notEqual(stored[0], plain);
  assert.notEqual(stored[1], plain);
  // Each service keys its digests with its own secret, so one table cannot be read with a
  // precomputed list of the million possible codes.
  assert.notEqual(stored[0], stored[1]);
});

test("a keyed code still signs in, and a wrong one does not", async () => {
  const s = await startService({ makeCode: () => "135790" });
  try {
    const phone = "13700000001";
    await s.api("/auth/send-code", { body: { type: "phone", target: phone, lang: "en", scene: "login" } });
    const wrong = await s.api("/auth/login", { body: { type: "phone", account: phone, code: "135791" } });
    assert.equal(wrong.body.error, "error.invalid_code");
    const right = await s.api("/auth/login", { body: { type: "phone", account: phone, code: "135790" } });
    assert.equal(right.status, 200, JSON.stringify(right.body));
  } finally {
    await s.stop();
  }
});

test("outside test mode a code goes to the owner-only codes file, not to the log", async () => {
  const dir = tempDir();
  fs.chmodSync(dir, 0o755);
  const codesFile = path.join(dir, "codes.txt");
  const s = await startService({ testMode: false, args: ["--codes-file", codesFile], makeCode: () => "246801" });
  try {
    const sent = await s.api("/auth/send-code", { body: { type: "phone", target: "13700000002", lang: "en", scene: "login" } });
    assert.equal(sent.status, 200);
    assert.ok(!s.logLines.some((line) => line.includes("246801")), s.logLines.join("\n"));
    assert.match(fs.readFileSync(codesFile, "utf8"), /13700000002 \(login\): 246801\n$/);
    assert.equal(modeOf(codesFile), 0o600);
  } finally {
    await s.stop();
  }
});

test("outside test mode a code is logged only when the log is the terminal", async () => {
  const cases = [
    [false, false],
    [true, true],
  ];
  for (const [onTerminal, logged] of cases) {
    const s = await startService({ testMode: false, codesOnTerminal: onTerminal, makeCode: () => "975310" });
    try {
      await s.api("/auth/send-code", { body: { type: "phone", target: "13700000003", lang: "en", scene: "login" } });
      assert.equal(s.logLines.some((line) => line.endsWith("(login): 975310")), logged, s.logLines.join("\n"));
      assert.ok(s.logLines.some((line) => line.includes("13700000003")), "the send itself is logged");
    } finally {
      await s.stop();
    }
  }
});

test("requests naming a host other than loopback are refused", async () => {
  const s = await startService();
  try {
    const port = new URL(s.url).port;
    const cases = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`[::1]:${port}`, 200],
      ["localhost", 200],
      [`evil.example.com:${port}`, 403],
      ["attacker.test", 403],
      [`192.168.1.5:${port}`, 403],
      [`127.0.0.1.evil.example:${port}`, 403],
    ];
    for (const [host, status] of cases) assert.equal(await requestWithHost(`${s.url}/health`, host), status, host);
  } finally {
    await s.stop();
  }
});

test("on an IPv6 address the service's own address is a usable URL", async () => {
  const s = await startService({ args: ["--host", "::1"] });
  try {
    const url = new URL(s.url);
    assert.equal(url.hostname, "[::1]");
    const response = await fetch(`${s.url}/health`);
    assert.equal(response.status, 200);
  } finally {
    await s.stop();
  }
});

const ownIpv6 = Object.values(os.networkInterfaces())
  .flat()
  .find((a) => a && a.family === "IPv6" && !a.internal && !a.address.startsWith("fe80"));

test("a service on a non-loopback IPv6 address accepts its own address as Host", { skip: !ownIpv6 && "no IPv6 address here" }, async () => {
  const s = await startService({ args: ["--host", ownIpv6.address], testMode: false });
  try {
    const port = s.service.server.address().port;
    assert.equal(await requestWithHost(`http://[${ownIpv6.address}]:${port}/health`, `[${ownIpv6.address}]:${port}`), 200);
    assert.equal(await requestWithHost(`http://[${ownIpv6.address}]:${port}/health`, `evil.example:${port}`), 403);
  } finally {
    await s.stop();
  }
});

test("test mode is refused on an address other than loopback", () => {
  const cases = [
    [["--test-mode", "--host", "0.0.0.0"], true],
    [["--test-mode", "--host", "192.168.1.5"], true],
    [["--host", "0.0.0.0"], false],
    [["--test-mode", "--host", "127.0.0.1"], false],
    [["--test-mode", "--host", "localhost"], false],
    [["--test-mode", "--host", "::1"], false],
  ];
  for (const [argv, refused] of cases) {
    const parsed = parseConfig(argv, {}, "/srv");
    if (refused) assert.match(parsed.error || "", /test-mode/, argv.join(" "));
    else assert.equal(parsed.error, undefined, argv.join(" "));
  }
  assert.match(parseConfig([], { QUELLIX_DEVSERVICE_TEST_MODE: "1", QUELLIX_DEVSERVICE_HOST: "10.0.0.2" }, "/srv").error || "", /test-mode/);
});
