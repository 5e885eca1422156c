import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setApiContextForTesting } from "../../api/apiClient";
import { MemoryStore } from "../../platform/storage";
import { LoopbackServer } from "../../testing/loopbackServer";
import { ManualTimers } from "../../testing/manualTimers";
import { login, register, resetPassword, sendCode, type FormFields } from "./authActions";
import { CodeCountdown, sendCodeLabel } from "./codeCountdown";

const server = new LoopbackServer();
const sha = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");
const fields = (o: Partial<FormFields>): FormFields => ({ account: "", phone: "", code: "", password: "", newPassword: "", ...o });

beforeAll(() => server.start());
afterAll(async () => {
  setApiContextForTesting(null);
  await server.stop();
});
beforeEach(() => {
  server.reset();
  setApiContextForTesting({ baseUrl: server.origin, fetch: (i, init) => fetch(i, init), store: () => new MemoryStore(), notifyAuthExpired: () => {} });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("sign-in form requests", () => {
  it.each([
    ["email", fields({}), "error.enter_email"],
    ["phone", fields({ account: "a@b.c" }), "error.enter_phone"],
  ] as const)("send code without a %s target", async (channel, f, error) => {
    expect(await sendCode(channel, f, "en", "login")).toEqual({ ok: false, error });
    expect(server.requests).toHaveLength(0);
  });

  it("sends a code with type, target, lang and scene", async () => {
    server.on("POST", "/auth/send-code", { body: {} });
    expect(await sendCode("phone", fields({ phone: "13800000000" }), "zh", "register")).toEqual({ ok: true, info: "tip.code_sent" });
    expect(server.requests[0].body).toEqual({ type: "phone", target: "13800000000", lang: "zh", scene: "register" });
  });

  it.each([
    [{ status: 429, body: { error: "error.sms_too_frequent" } }, "error.sms_too_frequent"],
    [{ status: 500, body: {} }, "HTTP error! status: 500"],
  ])("a refused code request shows %j", async (reply, error) => {
    server.on("POST", "/auth/send-code", reply);
    expect(await sendCode("email", fields({ account: "a@b.c" }), "en", "login")).toEqual({ ok: false, error });
  });

  it("logs in by email with the password digest", async () => {
    server.on("POST", "/auth/login", { body: { user: { id: 9 }, token: "a.b.c" } });
    expect(await login("email", fields({ account: "a@b.c", password: "pw" }))).toEqual({ ok: true, user: { id: 9 }, token: "a.b.c" });
    expect(server.requests[0].body).toEqual({ type: "email", account: "a@b.c", password: sha("pwa@b.c") });
  });

  it("logs in by phone with the code", async () => {
    server.on("POST", "/auth/login", { body: { user: {}, token: "t.t.t" } });
    await login("phone", fields({ phone: "138", code: "123456" }));
    expect(server.requests[0].body).toEqual({ type: "phone", account: "138", code: "123456" });
  });

  it.each([
    ["email", fields({ account: "a" }), "error.enter_account_pass"],
    ["phone", fields({ phone: "1" }), "error.enter_phone_code"],
  ] as const)("%s login needs its fields", async (channel, f, error) => {
    expect(await login(channel, f)).toEqual({ ok: false, error });
  });

  it.each([
    [{ status: 401, body: { error: "error.account_banned" } }, "error.account_banned"],
    [{ status: 200, body: { user: {} } }, "error.login_failed_email"],
  ])("login failure %j", async (reply, error) => {
    server.on("POST", "/auth/login", reply);
    expect(await login("email", fields({ account: "a", password: "b" }))).toEqual({ ok: false, error });
  });

  it("registers with the digest of password + target", async () => {
    server.on("POST", "/auth/register", { body: {} });
    expect(await register("email", fields({ account: "u@x.io", code: "1", password: "pw" }))).toEqual({ ok: true, info: "tip.register_success" });
    expect(server.requests[0].body).toEqual({ type: "email", target: "u@x.io", code: "1", password: sha("pwu@x.io") });
    expect(await register("email", fields({ account: "u@x.io", code: "1" }))).toEqual({ ok: false, error: "error.enter_all" });
  });

  it("resets with the digest of the new password + target", async () => {
    server.on("POST", "/auth/reset-password", { body: {} });
    const outcome = await resetPassword("phone", fields({ phone: "138", code: "2", newPassword: "np" }));
    expect(outcome).toEqual({ ok: true, info: "tip.reset_success", digest: sha("np138") });
    expect(server.requests[0].body).toEqual({ type: "phone", target: "138", code: "2", newPassword: sha("np138") });
    server.on("POST", "/auth/reset-password", { status: 400, body: {} });
    expect(await resetPassword("phone", fields({ phone: "138", code: "2", newPassword: "np" }))).toEqual({ ok: false, error: "HTTP error! status: 400" });
  });
});

describe("CodeCountdown", () => {
  // The countdown does no I/O: its clock is advanced without real waits, so a busy machine
  // cannot make it slow.
  it("counts 60s down to 1s once per second, then shows the label again", async () => {
    const timers = new ManualTimers({ realIo: false });
    const labels: string[] = [];
    const countdown = new CodeCountdown(timers, (left) => labels.push(sendCodeLabel(left, "Send Code")));
    countdown.start();
    await timers.advance(60000);
    const expected = Array.from({ length: 60 }, (_, i) => `${60 - i}s`).concat("Send Code");
    expect(labels).toEqual(expected);
    expect(timers.pendingCount).toBe(0);
  });

  it("stop freezes the countdown", async () => {
    const timers = new ManualTimers({ realIo: false });
    const seen: number[] = [];
    const countdown = new CodeCountdown(timers, (left) => seen.push(left));
    countdown.start(3);
    await timers.advance(1000);
    countdown.stop();
    await timers.advance(5000);
    expect(seen).toEqual([3, 2]);
  });
});
