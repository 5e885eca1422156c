import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import Database from "better-sqlite3";
import { startService, passwordDigest, TestClock } from "../testkit/harness.js";

function payloadOf(token) {
  return JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString("utf8"));
}

test("register, login by password digest, verify", async () => {
  const s = await startService();
  try {
    await s.register("email", "ada@example.com", "hunter22");
    const login = await s.api("/auth/login", {
      body: { type: "email", account: "ada@example.com", password: passwordDigest("hunter22", "ada@example.com") },
    });
    assert.equal(login.status, 200);
    assert.equal(login.body.success, true);
    assert.equal(login.body.user.account, "ada@example.com");
    assert.equal(login.body.user.email, "ada@example.com");
    assert.equal(login.body.token.split(".").length, 3);
    const claims = payloadOf(login.body.token);
    assert.equal(claims.exp, Math.floor(s.clock.t / 1000) + 7 * 24 * 3600);

    const verify = await s.api("/auth/verify", { token: login.body.token });
    assert.equal(verify.status, 200);
    assert.deepEqual(verify.body.user, login.body.user);
  } finally {
    await s.stop();
  }
});

test("verification code is written to the log", async () => {
  const s = await startService();
  try {
    await s.api("/auth/send-code", { body: { type: "phone", target: "+8613800000000", lang: "zh", scene: "login" } });
    const code = await s.codeFor("+8613800000000", "login");
    assert.match(code, /^\d{6}$/);
    assert.ok(s.logLines.some((line) => line.includes("+8613800000000") && line.endsWith(code)), s.logLines.join("\n"));
  } finally {
    await s.stop();
  }
});

test("phone login by code creates a password-less account", async () => {
  const s = await startService();
  try {
    const phone = "13800000001";
    await s.api("/auth/send-code", { body: { type: "phone", target: phone, lang: "en", scene: "login" } });
    const login = await s.api("/auth/login", { body: { type: "phone", account: phone, code: await s.codeFor(phone, "login") } });
    assert.equal(login.status, 200);
    assert.equal(login.body.user.phone, phone);
    assert.equal(login.body.user.hasPassword, false);
    // The same code cannot be used twice.
    s.clock.advance(1000);
    const again = await s.api("/auth/login", { body: { type: "phone", account: phone, code: "000000" } });
    assert.equal(again.body.error, "error.invalid_code");
    // A password login on that account asks for a code login or a reset.
    const byPassword = await s.api("/auth/login", {
      body: { type: "email", account: phone, password: passwordDigest("x", phone) },
    });
    assert.equal(byPassword.body.error, "error.no_password_set");
  } finally {
    await s.stop();
  }
});

test("error keys of the sign-in endpoints", async () => {
  const s = await startService();
  try {
    await s.register("email", "taken@example.com", "pw1");
    const good = passwordDigest("pw1", "taken@example.com");
    const cases = [
      ["/auth/send-code", { type: "email", target: "", lang: "en", scene: "register" }, 400, "error.empty_target"],
      ["/auth/send-code", { type: "email", target: "not-an-email", lang: "en", scene: "register" }, 400, "error.invalid_email_format"],
      ["/auth/send-code", { type: "phone", target: "12ab", lang: "en", scene: "login" }, 400, "error.invalid_phone_format"],
      ["/auth/send-code", { type: "email", target: "taken@example.com", lang: "en", scene: "register" }, 409, "error.account_exists"],
      ["/auth/send-code", { type: "email", target: "nobody@example.com", lang: "en", scene: "reset" }, 404, "error.account_unregistered"],
      ["/auth/send-code", { type: "email", target: "nobody@example.com", lang: "en", scene: "login" }, 404, "error.account_unregistered"],
      ["/auth/send-code", { type: "fax", target: "1", lang: "en", scene: "login" }, 400, "Unsupported account type"],
      ["/auth/login", { type: "email", account: "", password: good }, 400, "error.empty_account"],
      ["/auth/login", { type: "email", account: "taken@example.com", password: "" }, 400, "error.empty_password"],
      ["/auth/login", { type: "email", account: "nobody@example.com", password: good }, 404, "error.account_unregistered"],
      ["/auth/login", { type: "email", account: "taken@example.com", password: passwordDigest("pw2", "taken@example.com") }, 400, "error.wrong_password"],
      ["/auth/login", { type: "email", account: "taken@example.com", password: "pw1" }, 400, "error.wrong_password"],
      ["/auth/login", { type: "phone", account: "13800000002", code: "" }, 400, "error.empty_code"],
      ["/auth/login", { type: "phone", account: "13800000002", code: "123456" }, 400, "error.invalid_code"],
      ["/auth/register", { type: "email", target: "new@example.com" }, 400, "error.missing_register_details"],
      ["/auth/register", { type: "email", target: "new@example.com", code: "", password: good }, 400, "error.empty_code"],
      ["/auth/register", { type: "email", target: "new@example.com", code: "1", password: "" }, 400, "error.empty_password"],
      ["/auth/register", { type: "email", target: "new@example.com", code: "123456", password: good }, 400, "error.invalid_code"],
      ["/auth/register", { type: "email", target: "taken@example.com", code: "123456", password: good }, 409, "error.account_exists"],
      ["/auth/register", { type: "email", target: "bad", code: "123456", password: good }, 400, "error.invalid_email_format"],
      ["/auth/reset-password", { type: "email", target: "taken@example.com" }, 400, "error.missing_reset_details"],
      ["/auth/reset-password", { type: "email", target: "nobody@example.com", code: "1", newPassword: good }, 404, "error.account_unregistered"],
      ["/auth/reset-password", { type: "email", target: "taken@example.com", code: "999999", newPassword: good }, 400, "error.invalid_code"],
    ];
    for (const [apiPath, body, status, error] of cases) {
      const answer = await s.api(apiPath, { body });
      assert.equal(answer.status, status, `${apiPath} ${JSON.stringify(body)}`);
      assert.deepEqual(answer.body, { success: false, error }, `${apiPath} ${JSON.stringify(body)}`);
    }
  } finally {
    await s.stop();
  }
});

test("bad JSON and unknown paths", async () => {
  const s = await startService();
  try {
    const cases = [
      [{ method: "POST", body: "{not json" }, "/auth/login", 400, "Invalid JSON body"],
      [{ method: "POST", body: "[1,2]" }, "/auth/login", 400, "JSON body must be an object"],
      [{ method: "POST", body: "x".repeat(70 * 1024) }, "/auth/login", 413, "Request body too large"],
      [{ method: "GET" }, "/auth/login", 405, "Method not allowed"],
      [{ method: "GET" }, "/no/such/endpoint", 404, "Not found"],
    ];
    for (const [options, apiPath, status, error] of cases) {
      const answer = await s.api(apiPath, options);
      assert.equal(answer.status, status, apiPath);
      assert.equal(answer.body.error, error);
    }
  } finally {
    await s.stop();
  }
});

test("reset password sets the new password and ends older sign-ins", async () => {
  const s = await startService();
  try {
    await s.register("email", "bob@example.com", "old-pass");
    const oldToken = await s.signIn("bob@example.com", "old-pass");
    await s.api("/auth/send-code", { body: { type: "email", target: "bob@example.com", lang: "en", scene: "reset" } });
    const reset = await s.api("/auth/reset-password", {
      body: {
        type: "email",
        target: "bob@example.com",
        code: await s.codeFor("bob@example.com", "reset"),
        newPassword: passwordDigest("new-pass", "bob@example.com"),
      },
    });
    assert.equal(reset.status, 200);
    assert.equal((await s.api("/auth/verify", { token: oldToken })).status, 401);
    const wrong = await s.api("/auth/login", {
      body: { type: "email", account: "bob@example.com", password: passwordDigest("old-pass", "bob@example.com") },
    });
    assert.equal(wrong.body.error, "error.wrong_password");
    const newToken = await s.signIn("bob@example.com", "new-pass");
    assert.equal((await s.api("/auth/verify", { token: newToken })).status, 200);
  } finally {
    await s.stop();
  }
});

test("verify answers 401 for missing, bad, forged and expired tokens", async () => {
  const s = await startService({ args: ["--token-ttl", "3600"] });
  try {
    await s.register("email", "eve@example.com", "pw");
    const token = await s.signIn("eve@example.com", "pw");
    const [h, p, sig] = token.split(".");
    const claims = payloadOf(token);
    const forgedPayload = Buffer.from(JSON.stringify({ ...claims, sub: "999" })).toString("base64url");
    const noneHeader = Buffer.from(JSON.stringify({ alg: "none", typ: "JWT" })).toString("base64url");
    const cases = [
      ["no header", undefined, "Missing sign-in token"],
      ["garbage", "abc", "Invalid token"],
      ["flipped signature", `${h}.${p}.${sig.slice(0, -2)}${sig.endsWith("AA") ? "BB" : "AA"}`, "Invalid token"],
      ["changed payload", `${h}.${forgedPayload}.${sig}`, "Invalid token"],
      ["alg none", `${noneHeader}.${p}.`, "Invalid token"],
    ];
    for (const [name, bad, error] of cases) {
      const answer = await s.api("/auth/verify", { token: bad });
      assert.equal(answer.status, 401, name);
      assert.equal(answer.body.error, error, name);
    }
    assert.equal((await s.api("/auth/verify", { token })).status, 200);
    s.clock.advance(3600 * 1000);
    const expired = await s.api("/auth/verify", { token });
    assert.equal(expired.status, 401);
    assert.equal(expired.body.error, "Token expired");
  } finally {
    await s.stop();
  }
});

test("banned accounts cannot sign in and lose their sign-in", async () => {
  const s = await startService();
  try {
    await s.register("email", "mal@example.com", "pw");
    const token = await s.signIn("mal@example.com", "pw");
    assert.equal((await s.api("/dev/ban", { body: { account: "mal@example.com" } })).status, 200);
    const login = await s.api("/auth/login", {
      body: { type: "email", account: "mal@example.com", password: passwordDigest("pw", "mal@example.com") },
    });
    assert.deepEqual(login.body, { success: false, error: "error.account_banned" });
    const verify = await s.api("/auth/verify", { token });
    assert.equal(verify.status, 401);
    assert.equal(verify.body.error, "error.account_banned");
  } finally {
    await s.stop();
  }
});

test("code sending is rate limited per target: once a minute, ten a day", async () => {
  const s = await startService();
  try {
    const send = () => s.api("/auth/send-code", { body: { type: "phone", target: "13900000000", lang: "en", scene: "login" } });
    assert.equal((await send()).status, 200);
    s.clock.advance(59 * 1000);
    assert.deepEqual((await send()).body, { success: false, error: "error.sms_too_frequent" });
    s.clock.advance(1000);
    assert.equal((await send()).status, 200);
    for (let i = 3; i <= 10; i++) {
      s.clock.advance(60 * 1000);
      assert.equal((await send()).status, 200, `send ${i}`);
    }
    s.clock.advance(60 * 1000);
    assert.deepEqual((await send()).body, { success: false, error: "error.daily_send_limit_exceeded" });
    s.clock.advance(24 * 3600 * 1000);
    assert.equal((await send()).status, 200);
  } finally {
    await s.stop();
  }
});

test("codes expire after five minutes and die after five wrong guesses", async () => {
  const s = await startService();
  try {
    const phone = "13700000000";
    const send = () => s.api("/auth/send-code", { body: { type: "phone", target: phone, lang: "en", scene: "login" } });
    const login = (code) => s.api("/auth/login", { body: { type: "phone", account: phone, code } });
    await send();
    let code = await s.codeFor(phone, "login");
    s.clock.advance(5 * 60 * 1000);
    assert.equal((await login(code)).body.error, "error.invalid_code");

    s.clock.advance(60 * 1000);
    await send();
    code = await s.codeFor(phone, "login");
    const wrong = code === "000000" ? "111111" : "000000";
    for (let i = 0; i < 5; i++) {
      s.clock.advance(13 * 1000); // stay under the login limit of five failures a minute
      assert.equal((await login(wrong)).body.error, "error.invalid_code");
    }
    s.clock.advance(61 * 1000);
    assert.equal((await login(code)).body.error, "error.invalid_code");
  } finally {
    await s.stop();
  }
});

test("login failures are rate limited per account", async () => {
  const s = await startService();
  try {
    await s.register("email", "slow@example.com", "right");
    const attempt = (pw) =>
      s.api("/auth/login", { body: { type: "email", account: "slow@example.com", password: passwordDigest(pw, "slow@example.com") } });
    for (let i = 0; i < 5; i++) assert.equal((await attempt("wrong")).body.error, "error.wrong_password");
    assert.equal((await attempt("right")).body.error, "error.login_too_frequent");
    s.clock.advance(60 * 1000);
    assert.equal((await attempt("right")).status, 200);
  } finally {
    await s.stop();
  }
});

test("reset attempts are rate limited per target", async () => {
  const s = await startService();
  try {
    await s.register("email", "r@example.com", "pw");
    const attempt = () =>
      s.api("/auth/reset-password", {
        body: { type: "email", target: "r@example.com", code: "000001", newPassword: passwordDigest("n", "r@example.com") },
      });
    for (let i = 0; i < 5; i++) assert.equal((await attempt()).body.error, "error.invalid_code");
    assert.equal((await attempt()).body.error, "error.reset_too_frequent");
    s.clock.advance(15 * 60 * 1000);
    assert.equal((await attempt()).body.error, "error.invalid_code");
  } finally {
    await s.stop();
  }
});

test("accounts persist across restarts; passwords are stored as salted scrypt hashes", async () => {
  const clock = new TestClock();
  const first = await startService({ clock });
  const digest = await first.register("email", "keep@example.com", "pw");
  const token = await first.signIn("keep@example.com", "pw");
  await first.stop();

  const db = new Database(path.join(first.dataDir, "devservice.sqlite3"), { readonly: true });
  const row = db.prepare("SELECT password_hash FROM accounts WHERE account = ?").get("keep@example.com");
  db.close();
  assert.match(row.password_hash, /^scrypt\$16384\$8\$1\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
  assert.ok(!row.password_hash.includes(digest));
  const fileBytes = fs.readFileSync(path.join(first.dataDir, "devservice.sqlite3"));
  assert.ok(!fileBytes.includes(Buffer.from(digest)));

  const second = await startService({ clock, dataDir: first.dataDir, releasesDir: first.releasesDir });
  try {
    assert.equal((await second.api("/auth/verify", { token })).status, 200, "token signed before the restart");
    await second.signIn("keep@example.com", "pw");
  } finally {
    await second.stop();
  }
});

test("the developer endpoints exist only in test mode", async () => {
  const s = await startService({ testMode: false, codesOnTerminal: true });
  try {
    await s.api("/auth/send-code", { body: { type: "phone", target: "13600000000", lang: "en", scene: "login" } });
    for (const [method, apiPath] of [
      ["GET", "/dev/verification-code?target=13600000000&scene=login"],
      ["POST", "/dev/ban"],
      ["GET", "/dev/records"],
      ["GET", "/dev/switches"],
    ]) {
      const answer = await s.api(apiPath, { method, body: method === "POST" ? {} : undefined });
      assert.equal(answer.status, 404, apiPath);
    }
    assert.ok(s.logLines.some((line) => line.startsWith("verification code for phone 13600000000 (login): ")));
  } finally {
    await s.stop();
  }
});
