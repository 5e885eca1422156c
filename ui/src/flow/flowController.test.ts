import { describe, expect, it } from "vitest";
import type { ReleaseRecord } from "../release/types";
import { release, validToken, type Harness } from "../testing/flowHarness";
import { serveSignIn, serveTelemetry, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";

const server = new LoopbackServer();
let h: Harness;

useFlowSuite(server, {
  setUp: () => {
    serveSignIn(server, { id: 1, email: "u@x.io" });
    serveTelemetry(server);
  },
  harnessMade: (made) => (h = made),
});

// The installed engine (1.1.0, trt10) is the newest release.
const UP_TO_DATE = [release({ version: "1.1.0" })];

function serveReleases(releases: ReleaseRecord[]) {
  server.on("GET", "/releases/version.json", { body: releases });
}

// Past the minimum display time, and until the release checks (real HTTP on
// loopback) have let the sequence choose its view.
async function settledOutcome(): Promise<void> {
  await h.timers.advance(1000);
  await h.timers.until(() => h.host.view !== "scanning");
}

async function startSignedIn(): Promise<void> {
  h.store.setItem("launcher_token", validToken(h.timers));
  h.store.setItem("launcher_user", JSON.stringify({ id: 1 }));
  void h.flow.init();
  await h.timers.advance(0);
}

describe("start-up", () => {
  it.each([
    ["no token", null],
    ["a malformed token", "abc"],
    ["an expired token", "exp"],
  ])("with %s shows sign-in and clears the stored sign-in", async (_name, token) => {
    if (token === "exp") {
      const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");
      token = `${part({})}.${part({ exp: Math.floor(h.timers.now() / 1000) - 1 })}.s`;
    }
    if (token) h.store.setItem("launcher_token", token);
    h.store.setItem("launcher_user", "{}");
    await h.flow.init();
    expect(h.host.views).toEqual(["auth"]);
    expect(h.host.phases).toEqual(["verifying_token"]);
    expect(h.store.getItem("launcher_user")).toBeNull();
    expect(h.webview.commands()).toEqual([]);
  });

  it("with a valid token scans, refreshes the user from the server and waits at least 1000 ms", async () => {
    serveReleases(UP_TO_DATE);
    server.on("GET", "/releases/version.json", { body: [release({ version: "1.1.0" }), release({ gpuVariant: "launcher", version: "0.1.0" })] });
    await startSignedIn();
    expect(h.host.views).toEqual(["scanning"]);
    expect(h.webview.commands()).toEqual(["startEnvironmentCheck"]);
    await h.timers.until(() => server.requestsTo("/releases/version.json").length === 2);
    await h.timers.advance(999);
    expect(h.host.view).toBe("scanning");
    await h.timers.advance(1);
    expect(h.host.view).toBe("launch");
    expect(h.host.phases).toEqual(["verifying_token", "checking_environment", "checking_launcher_version", "checking_engine_version", "done"]);
    expect(h.host.user).toEqual({ id: 1, email: "u@x.io" });
    expect(JSON.parse(h.store.getItem("launcher_user") as string)).toEqual({ id: 1, email: "u@x.io" });
    expect(h.host.nativeState).toMatchObject({ gpuModel: "NVIDIA GeForce RTX 3080", launcherUpdateAvailable: false, launcherTargetVersion: "" });
    expect(h.host.resolvedUpdate).toBeNull();
  });

  it("does not restore a sign-in that ended while the server check was running", async () => {
    let answer: () => void = () => {};
    server.on("GET", "/api/v1/auth/verify", () => new Promise((r) => (answer = () => r({ body: { success: true, user: { id: 1 } } }))));
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    h.flow.onLogout();
    answer();
    await h.timers.advance(2000);
    expect(h.store.getItem("launcher_token")).toBeNull();
  });
});

describe("verification sequence outcomes", () => {
  const launcher = (o: Partial<ReleaseRecord>) => release({ id: 900, gpuVariant: "launcher", version: "0.2.0", ...o });

  it.each<[string, Partial<typeof import("../testing/flowHarness").NVIDIA_REPORT> | null, ReleaseRecord[] | "fail", string, Record<string, unknown>]>([
    ["no answer from the host", null, [], "error", { flowError: { reason: "NATIVE_TIMEOUT", message: "Hardware detection timed out. Please restart the application.", isPermanent: false } }],
    ["mandatory launcher update", {}, [launcher({ isMandatory: true }), release({ isMandatory: true, version: "1.5.0" })], "update", { componentType: "launcher", version: "0.2.0" }],
    ["unsupported vendor", { gpuVendor: "Unknown", gpuModel: "Basic Display", gpuSmArch: 0 }, [], "error", { flowError: { reason: "GPU_NOT_SUPPORTED", isPermanent: true } }],
    ["NVIDIA without a package variant", { gpuSmArch: 70 }, [], "error", { flowError: { reason: "NO_ENGINE_FOR_GPU", isPermanent: false } }],
    ["mandatory engine update", {}, [launcher({}), release({ isMandatory: true })], "update", { componentType: "engine", version: "1.2.0" }],
    ["no engine installed: first install", { engineInstalled: false, currentVersion: "0.0.0", engineVariant: "unknown" }, [release({})], "update", { componentType: "engine", isDelta: false }],
    ["engine of another variant: full package", { engineVariant: "trt8" }, [release({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d" })], "update", { componentType: "engine", isDelta: false }],
    ["no engine and nothing offered", { engineInstalled: false }, [release({ rolloutPercent: 0 })], "error", { flowError: { reason: "NO_ACTIVE_RELEASE", isPermanent: false } }],
    ["list unreachable without a usable engine", { engineInstalled: false }, "fail", "error", { flowError: { reason: "NETWORK" } }],
    ["list unreachable with a usable engine", {}, "fail", "launch", { resolved: null }],
    ["optional updates go to the launch view", {}, [launcher({}), release({})], "launch", { componentType: "launcher" }],
    ["optional engine update only", {}, [release({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d" })], "launch", { componentType: "engine", isDelta: true }],
  ])("%s → %s", async (_name, reportOverrides, releases, view, expected) => {
    h.report = reportOverrides === null ? null : { ...h.report, ...reportOverrides };
    if (releases === "fail") server.on("GET", "/releases/version.json", { status: 500, body: {} });
    else serveReleases(releases);
    await startSignedIn();
    await h.timers.advance(30000);
    await h.timers.until(() => h.host.view !== "scanning");
    expect(h.host.view).toBe(view);
    if ("flowError" in expected) expect(h.host.flowError).toMatchObject(expected.flowError as object);
    else if ("resolved" in expected) expect(h.host.resolvedUpdate).toBeNull();
    else expect(h.host.resolvedUpdate).toMatchObject(expected);
  });

  it("times out after exactly 30 s and offers a retry that scans again", async () => {
    h.report = null;
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await h.timers.advance(29999);
    expect(h.host.view).toBe("scanning");
    await h.timers.advance(1);
    expect(h.host.view).toBe("error");
    expect(console.error).toHaveBeenCalledWith("[FlowController] waitForEnvironmentCheck timed out - no response from native host");
    h.report = { ...(await import("../testing/flowHarness")).NVIDIA_REPORT };
    void h.flow.onRetry();
    await settledOutcome();
    expect(h.host.views.slice(-2)).toEqual(["scanning", "launch"]);
    expect(h.host.flowError).toBeNull();
  });

  it("navigating to the update view resets the update members", async () => {
    serveReleases([release({ isMandatory: true })]);
    h.bridge.updateState({ updateProgress: 55, updateError: "old", updateState: "downloading", stagingReady: true });
    await startSignedIn();
    await settledOutcome();
    expect(h.host.view).toBe("update");
    expect(h.bridge.lastState).toMatchObject({ updateProgress: 0, updateSpeedMB: 0, remainingSeconds: 0, updateError: "", updateState: "", stagingReady: false });
  });
});

describe("launch view background tasks", () => {
  it("sends one telemetry record and checks again every hour", async () => {
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await settledOutcome();
    expect(h.host.view).toBe("launch");
    await h.timers.until(() => server.requestsTo("/api/v1/telemetry/upload").length > 0);
    const uploads = server.requestsTo("/api/v1/telemetry/upload");
    expect(uploads).toHaveLength(1);
    expect(Object.keys(uploads[0].body as object)).toEqual([
      "deviceFingerprint", "gpuVendor", "gpuModel", "gpuSmArch", "engineRunning", "osVersion", "installedVer", "launcherVer", "engineVariant", "timestamp",
    ]);
    expect(uploads[0].body).toMatchObject({ engineVariant: "trt10", installedVer: "1.1.0", launcherVer: "0.1.0", gpuSmArch: 86 });
    const listReads = () => server.requestsTo("/releases/version.json").length;
    const before = listReads();
    await h.timers.advance(3600000);
    await h.timers.until(() => listReads() >= before + 2);
    expect(listReads()).toBe(before + 2);
    expect(server.requestsTo("/api/v1/telemetry/upload")).toHaveLength(1);
  });

  it("a mandatory release found by the background check opens the update view", async () => {
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await settledOutcome();
    serveReleases([release({ isMandatory: true, version: "1.3.0" })]);
    await h.timers.advance(3600000);
    await h.timers.until(() => h.host.view === "update");
    expect(h.host.resolvedUpdate).toMatchObject({ version: "1.3.0", isMandatory: true });
  });

  it("the background check does nothing while a staged engine waits", async () => {
    h.report = { ...h.report, stagingReady: true };
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await settledOutcome();
    const reads = server.requestsTo("/releases/version.json").length;
    expect(h.host.view).toBe("launch");
    await h.timers.advance(3 * 3600000);
    expect(server.requestsTo("/releases/version.json").length).toBe(reads);
  });
});

describe("sign-out", () => {
  it("onLogout clears the sign-in, stops the tasks and tells the host", async () => {
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await settledOutcome();
    h.flow.onLogout();
    expect(h.host.view).toBe("auth");
    expect(h.host.user).toBeNull();
    expect(h.store.getItem("launcher_token")).toBeNull();
    expect(h.webview.commands().at(-1)).toBe("logoutSubmit");
    expect(h.timers.pendingCount).toBe(0);
  });

  it("a 401 signs out at once when the engine is idle", async () => {
    serveReleases(UP_TO_DATE);
    server.on("POST", "/api/v1/telemetry/upload", { status: 401, body: {} });
    await startSignedIn();
    await settledOutcome();
    await h.timers.until(() => h.host.view === "auth");
    expect(h.store.getItem("launcher_token")).toBeNull();
  });

  it("a 401 while the engine runs waits until the engine has stopped", async () => {
    serveReleases(UP_TO_DATE);
    await startSignedIn();
    await settledOutcome();
    h.webview.deliver('{"engineRunning":true,"isLaunching":false}');
    h.events.dispatchEvent(new Event("launcher-auth-expired"));
    expect(h.host.view).toBe("launch");
    expect(h.flow.authExpiredPending).toBe(true);
    h.webview.deliver('{"cmd":"engineExited","isLaunching":false,"engineRunning":false}');
    expect(h.host.view).toBe("auth");
    expect(h.flow.authExpiredPending).toBe(false);
  });
});

describe("apply and delta fallback", () => {
  it("onApplyUpdate warns while the engine runs and otherwise asks the host to apply", async () => {
    h.bridge.updateState({ engineRunning: true, stagingReady: true });
    h.flow.onApplyUpdate();
    expect(h.host.alerts).toEqual(["Engine is running. Please stop the engine before updating"]);
    expect(h.webview.commands()).toEqual([]);
    h.bridge.updateState({ engineRunning: false });
    h.flow.onApplyUpdate();
    expect(h.webview.commands()).toEqual(["applyEngineUpdate"]);
  });

  it.each<[string, ReleaseRecord[] | "fail", string, Record<string, unknown>]>([
    [
      "same release as a full package",
      [release({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d", deltaChecksumSha256: "d".repeat(64), deltaSizeBytes: 1024 })],
      "update",
      { isDelta: false, version: "1.2.0", checksumSha256: "f".repeat(64), sizeBytes: 52428800 },
    ],
    ["nothing to fall back to", [], "error", { reason: "NO_ACTIVE_RELEASE", message: "Failed to resolve fallback update package.", isPermanent: false }],
    [
      "list unreachable",
      "fail",
      "error",
      {
        reason: "NETWORK",
        message: "CDN 版本配置获取失败 (Failed to fetch version config from CDN (500 Internal Server Error))，请检查 CDN 服务状态。",
        isPermanent: false,
      },
    ],
  ])("%s", async (_name, releases, view, expected) => {
    if (releases === "fail") server.on("GET", "/releases/version.json", { status: 500, body: {} });
    else serveReleases(releases);
    h.bridge.updateState({ ...h.report, updateError: "delta_validation_failed", updateProgress: -1 });
    await h.flow.triggerDeltaFallback();
    expect(h.host.views[0]).toBe("scanning");
    expect(h.host.view).toBe(view);
    expect(h.bridge.lastState).toMatchObject({ updateError: "", updateProgress: 0 });
    if (view === "update") expect(h.host.resolvedUpdate).toMatchObject(expected);
    else expect(h.host.flowError).toMatchObject(expected);
  });
});
