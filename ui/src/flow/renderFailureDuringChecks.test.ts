import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setApiContextForTesting } from "../api/apiClient";
import { createHarness, NVIDIA_REPORT, release, validToken, type Harness } from "../testing/flowHarness";
import { LoopbackServer } from "../testing/loopbackServer";

// A view that fails to render while the verification sequence still runs:
// the error view with its retry stays until the user asks for the retry.

const server = new LoopbackServer();
let h: Harness;

beforeAll(() => server.start());
afterAll(async () => {
  setApiContextForTesting(null);
  await server.stop();
});
afterEach(async () => {
  h.flow.destroy();
  await h.timers.settle();
});
beforeEach(() => {
  server.reset();
  server.on("GET", "/api/v1/auth/verify", { body: { success: true, user: { id: 1 } } });
  server.on("POST", "/api/v1/telemetry/upload", { body: {} });
  server.on("GET", "/releases/version.json", { body: [release({ version: "1.1.0" })] });
  h = createHarness(server);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("a render failure during the checks", () => {
  it("is not replaced by the view the running sequence decides on", async () => {
    h.store.setItem("launcher_token", validToken(h.timers));
    h.report = null; // the host has not answered the scan yet
    void h.flow.init();
    await h.timers.until(() => h.host.view === "scanning");

    h.flow.onRenderError();
    expect(h.host.view).toBe("error");
    h.webview.deliver(JSON.stringify(NVIDIA_REPORT));
    await h.timers.settle();
    await h.timers.advance(1000);
    await h.timers.settle();

    expect(h.host.view).toBe("error");
    expect(h.host.flowError).toMatchObject({ reason: "RENDER_FAILED" });
    expect(server.requestsTo("/api/v1/telemetry/upload")).toEqual([]);

  });
});
