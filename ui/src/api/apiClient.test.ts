import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../platform/storage";
import { LoopbackServer } from "../testing/loopbackServer";
import { apiRequest, postJson, setApiContextForTesting } from "./apiClient";
import { reportDownload, requestDownloadUrl } from "./downloads";

const server = new LoopbackServer();
let store: MemoryStore;
let expired: number;

beforeAll(() => server.start());
afterAll(async () => {
  setApiContextForTesting(null);
  await server.stop();
});
beforeEach(() => {
  server.reset();
  store = new MemoryStore();
  expired = 0;
  setApiContextForTesting({ baseUrl: `${server.origin}/api/v1`, fetch: (i, init) => fetch(i, init), store: () => store, notifyAuthExpired: () => expired++ });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("apiRequest", () => {
  it("sends JSON with the stored bearer token and returns the parsed body", async () => {
    store.setItem("launcher_token", "tok.en.x");
    server.on("POST", "/api/v1/echo", (r) => ({ body: { got: r.body } }));
    expect(await postJson("/echo", { a: 1 })).toEqual({ got: { a: 1 } });
    const [request] = server.requests;
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers["authorization"]).toBe("Bearer tok.en.x");
  });

  it("sends no Authorization without a token and keeps a given Content-Type", async () => {
    server.on("POST", "/api/v1/plain", { body: { ok: true } });
    await apiRequest("/plain", { method: "POST", headers: { "content-type": "text/plain" }, body: "hi" });
    expect(server.requests[0].headers["authorization"]).toBeUndefined();
    expect(server.requests[0].headers["content-type"]).toBe("text/plain");
  });

  it.each([
    [401, { error: "error.account_banned" }, "error.account_banned", 1],
    [403, {}, "HTTP error! status: 403", 1],
    [500, { error: "boom" }, "boom", 0],
    [404, { message: "no error member" }, "HTTP error! status: 404", 0],
  ])("status %d fails with its message; sign-out events: %d", async (status, body, message, events) => {
    store.setItem("launcher_token", "t");
    store.setItem("launcher_user", "{}");
    server.on("GET", "/api/v1/x", { status, body });
    await expect(apiRequest("/x")).rejects.toThrow(message);
    expect(expired).toBe(events);
    expect(store.getItem("launcher_token")).toBe(events ? null : "t");
    expect(store.getItem("launcher_user")).toBe(events ? null : "{}");
    expect(console.error).toHaveBeenCalledWith("API Fetch Error [/x]:", expect.any(Error));
  });

  it("treats an unreadable error body as empty", async () => {
    server.on("GET", "/api/v1/bad", { status: 502, rawBody: "<html>" });
    await expect(apiRequest("/bad")).rejects.toThrow("HTTP error! status: 502");
  });
});

describe("download requests", () => {
  it.each([
    ["fp-1", "fp-1"],
    ["", "unknown-device"],
    [undefined, "unknown-device"],
  ])("fingerprint %j is sent as %j", async (fingerprint, sent) => {
    server.on("POST", "/api/v1/version/download-url", { body: { downloadUrl: "http://cdn/p.zip" } });
    server.on("POST", "/api/v1/version/download/report", { body: {} });
    expect(await requestDownloadUrl(7, "sum", fingerprint, true)).toEqual({ downloadUrl: "http://cdn/p.zip" });
    await reportDownload(7, fingerprint, "failed");
    expect(server.requests.map((r) => r.body)).toEqual([
      { versionId: 7, checksumSha256: "sum", deviceFingerprint: sent, isDelta: true },
      { versionId: 7, deviceFingerprint: sent, result: "failed" },
    ]);
  });

  it("a failed report is only logged", async () => {
    server.on("POST", "/api/v1/version/download/report", { status: 500, body: {} });
    await expect(reportDownload(1, "fp", "success")).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith("Failed to report download:", expect.any(Error));
  });
});
