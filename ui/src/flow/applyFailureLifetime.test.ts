import { describe, expect, it } from "vitest";
import { validToken, type Harness } from "../testing/flowHarness";
import { serveSignedInUpToDate, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";

// A failed apply from the launch view belongs to the staged engine it was
// about; a later check of the environment starts without it.

const server = new LoopbackServer();
let h: Harness;

useFlowSuite(server, {
  setUp: serveSignedInUpToDate,
  harnessMade: (made) => (h = made),
});

const host = (message: object) => h.webview.deliver(JSON.stringify(message));

describe("a failed apply from the launch view", () => {
  it("is forgotten once the environment is checked again for a new sign-in", async () => {
    h.store.setItem("launcher_token", validToken(h.timers));
    void h.flow.init();
    await h.timers.advance(1000);
    await h.timers.until(() => h.host.view === "launch");

    host({ stagingReady: true });
    h.webview.onPost = (text) => {
      const cmd = (JSON.parse(text) as { cmd: string }).cmd;
      if (cmd === "applyEngineUpdate") queueMicrotask(() => host({ updateProgress: -1, updateError: "Failed to apply staging update. Is the engine still running?" }));
      if (cmd === "startEnvironmentCheck") queueMicrotask(() => host(h.report!));
    };
    h.flow.applyFromLaunchView();
    await h.timers.settle();
    expect(h.flow.launchApply).toBe("failed");

    // Signed out and in again; the host no longer has a staged engine.
    h.report = { ...h.report, stagingReady: false };
    h.flow.onLogout();
    const signedIn = h.flow.onLoginSuccess({ id: 1 }, validToken(h.timers));
    await h.timers.advance(1000);
    await signedIn;
    expect(h.host.view).toBe("launch");
    expect(h.bridge.lastState.stagingReady).toBe(false);
    expect(h.flow.launchApply).toBe("idle");
  });
});
