import { describe, expect, it } from "vitest";
import { LAUNCH_ANSWER_TIMEOUT_MS } from "../config";
import { release, validToken, type Harness } from "../testing/flowHarness";
import { serveSignedInUpToDate, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";

const server = new LoopbackServer();
let h: Harness;

useFlowSuite(server, {
  setUp: serveSignedInUpToDate,
  harnessMade: (made) => (h = made),
});

async function onLaunchView(): Promise<void> {
  h.store.setItem("launcher_token", validToken(h.timers));
  void h.flow.init();
  await h.timers.advance(1000);
  await h.timers.until(() => h.host.view === "launch");
  await h.timers.until(() => server.requestsTo("/api/v1/telemetry/upload").length === 1);
}

const host = (message: object) => h.webview.deliver(JSON.stringify(message));
const sent = (cmd: string) => h.webview.commands().filter((c) => c === cmd).length;

describe("launching the engine", () => {
  it("is busy from the click until the host reports the engine running", async () => {
    await onLaunchView();
    h.flow.onLaunchEngine();
    expect(h.bridge.lastState.isLaunching).toBe(true);
    h.flow.onLaunchEngine();
    expect(sent("launchEngine")).toBe(1);

    host({ engineRunning: true, isLaunching: false });
    h.flow.onLaunchEngine();
    expect(sent("launchEngine")).toBe(1);

    host({ cmd: "engineExited", isLaunching: false, engineRunning: false });
    h.flow.onLaunchEngine();
    expect(sent("launchEngine")).toBe(2);
  });

  it("becomes usable again when the host never confirms the start", async () => {
    await onLaunchView();
    h.flow.onLaunchEngine();
    await h.timers.advance(LAUNCH_ANSWER_TIMEOUT_MS - 1);
    expect(h.bridge.lastState.isLaunching).toBe(true);
    await h.timers.advance(1);
    expect(h.bridge.lastState.isLaunching).toBe(false);
    h.flow.onLaunchEngine();
    expect(sent("launchEngine")).toBe(2);
  });
});

describe("applying a staged engine from the launch view", () => {
  const APPLY_FAILED = { updateProgress: -1, updateError: "Failed to apply staging update. Is the engine still running?" };

  it("shows a failed apply, resumes the background tasks, and a successful retry checks again", async () => {
    await onLaunchView();
    host({ stagingReady: true });
    h.webview.onPost = (text) => {
      if (text.includes("applyEngineUpdate")) queueMicrotask(() => host(APPLY_FAILED));
    };
    h.flow.applyFromLaunchView();
    await h.timers.settle();
    expect(h.flow.launchApply).toBe("failed");
    expect(h.host.view).toBe("launch");
    expect(sent("applyEngineUpdate")).toBe(1);
    // The tasks run again: a fresh telemetry upload is on its way.
    await h.timers.until(() => server.requestsTo("/api/v1/telemetry/upload").length === 2);
    expect(h.timers.pendingDelays).toContain(3_600_000);

    h.webview.onPost = (text) => {
      const cmd = (JSON.parse(text) as { cmd: string }).cmd;
      if (cmd === "applyEngineUpdate") queueMicrotask(() => host({ updateState: "complete", updateProgress: 100, stagingReady: false }));
    };
    h.flow.applyFromLaunchView();
    await h.timers.settle();
    expect(sent("applyEngineUpdate")).toBe(2);
    expect(h.flow.launchApply).toBe("idle");
    expect(h.host.view).toBe("scanning");
  });

  it("after a successful apply checks the environment again and forgets the installed update", async () => {
    server.on("GET", "/releases/version.json", { body: [release({ version: "1.2.0" })] });
    await onLaunchView();
    expect(h.host.resolvedUpdate).toMatchObject({ componentType: "engine", version: "1.2.0" });
    host({ stagingReady: true });
    h.report = { ...h.report, currentVersion: "1.2.0" };
    h.webview.onPost = (text) => {
      const cmd = (JSON.parse(text) as { cmd: string }).cmd;
      if (cmd === "applyEngineUpdate") queueMicrotask(() => host({ updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" }));
      if (cmd === "startEnvironmentCheck") queueMicrotask(() => host(h.report!));
    };
    h.flow.applyFromLaunchView();
    await h.timers.settle();
    expect(h.host.view).toBe("scanning");
    expect(sent("startEnvironmentCheck")).toBe(2);
    await h.timers.advance(1000);
    await h.timers.until(() => h.host.view === "launch");
    expect(h.host.resolvedUpdate).toBeNull();
    expect(h.flow.launchApply).toBe("idle");
    await h.timers.until(() => server.requestsTo("/api/v1/telemetry/upload").length === 2);
  });
});
