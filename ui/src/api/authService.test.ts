import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../platform/storage";
import { LoopbackServer } from "../testing/loopbackServer";
import { setApiContextForTesting } from "./apiClient";
import { AuthService } from "./authService";
import { passwordDigest } from "./passwordDigest";

const NOW = 1_800_000_000_000;
const b64url = (text: string) => Buffer.from(text, "utf8").toString("base64url");
const jwt = (payload: string) => `${b64url('{"alg":"HS256"}')}.${b64url(payload)}.sig`;

describe("isTokenValidLocally", () => {
  const auth = new AuthService(() => NOW);
  it.each([
    ["empty", "", false],
    ["two parts", "a.b", false],
    ["four parts", "a.b.c.d", false],
    ["exp in the future", jwt(JSON.stringify({ exp: NOW / 1000 + 1 })), true],
    ["exp exactly now", jwt(JSON.stringify({ exp: NOW / 1000 })), false],
    ["exp in the past", jwt(JSON.stringify({ exp: NOW / 1000 - 60 })), false],
    ["no exp", jwt(JSON.stringify({ sub: "u" })), true],
    ["undecodable payload", "x.%%%.y", true],
    ["payload not JSON", `x.${b64url("not json")}.y`, true],
    ["UTF-8 payload", jwt(JSON.stringify({ name: "张三", exp: NOW / 1000 + 100 })), true],
  ])("%s → %s", (_name, token, valid) => {
    expect(auth.isTokenValidLocally(token)).toBe(valid);
  });
});

describe("stored sign-in and server check", () => {
  const server = new LoopbackServer();
  let store: MemoryStore;
  beforeAll(() => server.start());
  afterAll(async () => {
    setApiContextForTesting(null);
    await server.stop();
  });
  beforeEach(() => {
    server.reset();
    store = new MemoryStore();
    setApiContextForTesting({ baseUrl: server.origin, fetch: (i, init) => fetch(i, init), store: () => store, notifyAuthExpired: () => {} });
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("stores, reads and clears token and user together", () => {
    const auth = new AuthService();
    auth.storeAuth("t1", { id: 1 });
    expect(auth.getStoredToken()).toBe("t1");
    expect(auth.getStoredUser()).toEqual({ id: 1 });
    store.setItem("launcher_user", "{broken");
    expect(auth.getStoredUser()).toBeNull();
    auth.clearAuth();
    expect(auth.getStoredToken()).toBeNull();
    expect(store.getItem("launcher_user")).toBeNull();
  });

  it.each([
    [{ status: 200, body: { success: true, user: { id: 2 } } }, { id: 2 }],
    [{ status: 200, body: { success: false, user: { id: 2 } } }, null],
    [{ status: 200, body: { success: true } }, null],
    [{ status: 500, body: {} }, null],
  ])("verify %j gives %j", async (reply, user) => {
    server.on("GET", "/auth/verify", reply);
    expect(await new AuthService().verifyTokenWithServer()).toEqual(user);
  });
});

describe("passwordDigest", () => {
  it.each([
    ["secret", "a@b.c"],
    ["пароль密码", "13800000000"],
    ["", ""],
  ])("is the hex SHA-256 of password + account (%j, %j)", async (password, account) => {
    const expected = createHash("sha256").update(Buffer.from(password + account, "utf8")).digest("hex");
    expect(await passwordDigest(password, account)).toBe(expected);
  });

  it("differs between accounts for the same password", async () => {
    expect(await passwordDigest("same", "a@x.io")).not.toBe(await passwordDigest("same", "b@x.io"));
  });
});
