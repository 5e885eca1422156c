import { describe, expect, it } from "vitest";
import type { ResolvedUpdate } from "../release/types";
import { release, type Harness } from "../testing/flowHarness";
import { serveInstalledAsNewest, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";
import { translatorFor } from "../i18n/language";
import { updateFailureText } from "./failureText";
import { UpdateSession } from "./updateSession";

const server = new LoopbackServer();
let h: Harness;

const engineUpdate: ResolvedUpdate = {
  componentType: "engine",
  versionId: 100,
  version: "1.2.0",
  sizeBytes: 52428800,
  uncompressedSizeBytes: 104857600,
  changelog: "notes",
  checksumSha256: "c".repeat(64),
  isMandatory: false,
  isDelta: true,
  gpuVariant: "trt10",
};
const launcherUpdate: ResolvedUpdate = { ...engineUpdate, componentType: "launcher", versionId: 900, version: "0.2.0", isDelta: false, gpuVariant: "launcher" };

useFlowSuite(server, {
  setUp: () => {
    server.on("POST", "/api/v1/version/download-url", { body: { downloadUrl: "http://127.0.0.1:8787/files/p.zip" } });
    server.on("POST", "/api/v1/version/download/report", { body: {} });
    serveInstalledAsNewest(server);
  },
  harnessMade: (made) => {
    h = made;
    h.bridge.updateState({ deviceFingerprint: "fp", engineInstalled: true });
  },
});

function open(update: ResolvedUpdate): UpdateSession {
  h.host.resolvedUpdate = update;
  const session = new UpdateSession(update, h.bridge, h.flow, h.timers);
  h.bridge.onState((state) => session.handleState(state));
  session.start();
  return session;
}

const reports = () => server.requestsTo("/api/v1/version/download/report").map((r) => (r.body as { result: string }).result);
const host = (message: object) => h.webview.deliver(JSON.stringify(message));

describe("starting a download", () => {
  it("asks for the address and sends startUpdate with the fields in order", async () => {
    const session = open(engineUpdate);
    expect(session.getSnapshot().screen).toBe("confirm");
    await session.startDownload();
    expect(server.requestsTo("/api/v1/version/download-url")[0].body).toEqual({ versionId: 100, checksumSha256: "c".repeat(64), deviceFingerprint: "fp", isDelta: true });
    expect(h.webview.posted).toEqual([
      `{"cmd":"startUpdate","downloadUrl":"http://127.0.0.1:8787/files/p.zip","version":"1.2.0","uncompressedSizeBytes":104857600,"checksumSha256":"${"c".repeat(64)}","isDelta":true,"gpuVariant":"trt10"}`,
    ]);
    expect(session.getSnapshot().screen).toBe("downloading");
    await session.startDownload();
    expect(server.requestsTo("/api/v1/version/download-url")).toHaveLength(1);
  });

  it("sends startLauncherUpdate for the launcher", async () => {
    const session = open({ ...launcherUpdate, uncompressedSizeBytes: 0, checksumSha256: "" });
    await session.startDownload();
    expect(h.webview.posted).toEqual(['{"cmd":"startLauncherUpdate","downloadUrl":"http://127.0.0.1:8787/files/p.zip","version":"0.2.0","uncompressedSizeBytes":0,"checksumSha256":""}']);
  });

  it("starts at once for an engine update without an installed engine", async () => {
    h.bridge.updateState({ engineInstalled: false });
    const session = open(engineUpdate);
    await h.timers.settle();
    expect(session.getSnapshot().screen).toBe("downloading");
    expect(h.webview.commands()).toEqual(["startUpdate"]);
  });

  it("waits for confirmation for a launcher update even without an engine", async () => {
    h.bridge.updateState({ engineInstalled: false });
    open(launcherUpdate);
    await h.timers.settle();
    expect(h.webview.posted).toEqual([]);
  });

  it.each([
    [{ status: 500, body: { error: "error.account_banned" } }, "error.account_banned"],
    [{ status: 200, body: {} }, "Failed to retrieve download link."],
  ])("a failed address request %j shows the error screen", async (reply, text) => {
    server.on("POST", "/api/v1/version/download-url", reply);
    const session = open(engineUpdate);
    await session.startDownload();
    expect(session.getSnapshot()).toEqual({ screen: "error", failure: { source: "request", text } });
    expect(h.webview.posted).toEqual([]);
    server.on("POST", "/api/v1/version/download-url", { body: { downloadUrl: "http://x/p.zip" } });
    await session.startDownload();
    expect(h.webview.commands()).toEqual(["startUpdate"]);
  });
});

describe("progress rules", () => {
  async function downloading(update = engineUpdate) {
    const session = open(update);
    await session.startDownload();
    return session;
  }

  it("follows downloading and extracting messages", async () => {
    const session = await downloading();
    host({ updateProgress: 45, updateState: "downloading", updateSpeedMB: 2.5, remainingSeconds: 12 });
    expect(session.getSnapshot().screen).toBe("downloading");
    host({ updateProgress: 90, updateState: "extracting", updateSpeedMB: 0, remainingSeconds: 0 });
    expect(session.getSnapshot().screen).toBe("extracting");
  });

  it("a completed engine install reports success once and scans again after 1000 ms", async () => {
    const session = await downloading();
    host({ updateProgress: 100, updateState: "complete", updateSpeedMB: 0, remainingSeconds: 0 });
    expect(session.getSnapshot().screen).toBe("complete");
    host({ updateProgress: 100, updateState: "complete", updateSpeedMB: 0, remainingSeconds: 1 });
    host({ updateProgress: 100, updateState: "complete", currentVersion: "1.2.0" });
    await h.timers.advance(999);
    expect(h.host.views).toEqual([]);
    await h.timers.advance(1);
    expect(h.host.views[0]).toBe("scanning");
    await h.timers.until(() => reports().length >= 1);
    expect(reports()).toEqual(["success"]);
  });

  it("a staged engine is applied 1000 ms after completion when the engine is idle", async () => {
    const session = await downloading();
    host({ updateProgress: 100, updateState: "complete", stagingReady: true, updateSpeedMB: 0, remainingSeconds: 0 });
    expect(session.getSnapshot().screen).toBe("applying");
    await h.timers.advance(999);
    expect(h.webview.commands()).toEqual(["startUpdate"]);
    await h.timers.advance(1);
    expect(h.webview.commands()).toEqual(["startUpdate", "applyEngineUpdate"]);
    host({ updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" });
    expect(session.getSnapshot().screen).toBe("complete");
    await h.timers.advance(1000);
    expect(h.host.views[0]).toBe("scanning");
    await h.timers.until(() => reports().length >= 1);
    expect(reports()).toEqual(["success"]);
  });

  it("a staged engine while the engine runs goes straight back to the scan", async () => {
    const session = await downloading();
    h.bridge.updateState({ engineRunning: true });
    host({ updateProgress: 100, updateState: "staging_ready", stagingReady: true });
    expect(h.host.views[0]).toBe("scanning");
    expect(session.getSnapshot().screen).not.toBe("applying");
    expect(h.webview.commands()).not.toContain("applyEngineUpdate");
  });

  it("a launcher update shows the restart screen and reports success once", async () => {
    const session = await downloading(launcherUpdate);
    host({ updateProgress: 100, updateState: "complete", updateSpeedMB: 0, remainingSeconds: 0 });
    host({ updateProgress: 100, updateState: "complete", updateSpeedMB: 0, remainingSeconds: 1 });
    expect(session.getSnapshot().screen).toBe("applying");
    await h.timers.settle();
    await h.timers.until(() => reports().length >= 1);
    expect(reports()).toEqual(["success"]);
  });

  it.each([
    [{ updateProgress: -1, updateError: "DISK_SPACE_ERROR:2048.0:1024.0" }, "Insufficient disk space. Required: 2048 MB, Free: 1024 MB. Please clean up your disk and try again. (Free up at least 1.0 GB to continue)"],
    [{ updateProgress: -1, updateError: "" }, "Download failed. Please try again."],
    [{ updateProgress: -1, updateError: "SHA-256 mismatch" }, "SHA-256 mismatch"],
    [{ updateProgress: 30, updateError: "Download cancelled." }, "Download cancelled."],
  ])("download failure %j is shown and reported once", async (message, text) => {
    const session = await downloading();
    host(message);
    host(message);
    const snapshot = session.getSnapshot();
    expect(snapshot.screen).toBe("error");
    expect(snapshot.failure?.source === "host" && updateFailureText(snapshot.failure.updateError, translatorFor("en"))).toBe(text);
    await h.timers.settle();
    await h.timers.until(() => reports().length >= 1);
    expect(reports()).toEqual(["failed"]);
  });

  it("retry download resets the state and asks for a new address", async () => {
    const session = await downloading();
    host({ updateProgress: -1, updateError: "Download cancelled." });
    await session.retryDownload();
    expect(h.bridge.lastState).toMatchObject({ updateProgress: 0, updateError: "", updateState: "" });
    expect(session.getSnapshot().screen).toBe("downloading");
    expect(h.webview.commands()).toEqual(["startUpdate", "startUpdate"]);
  });

  it("an apply failure is not reported; retry apply sends the apply 1000 ms later and scans after success", async () => {
    const session = await downloading();
    host({ updateProgress: 100, updateState: "complete", stagingReady: true });
    await h.timers.advance(1000);
    host({ updateProgress: -1, updateError: "Failed to apply staging update. Is the engine still running?" });
    expect(session.getSnapshot().screen).toBe("error");
    session.retryApply();
    expect(session.getSnapshot().screen).toBe("applying");
    expect(h.bridge.lastState).toMatchObject({ updateProgress: 95, updateError: "", updateState: "extracting", stagingReady: true });
    await h.timers.advance(999);
    expect(h.webview.commands().filter((c) => c === "applyEngineUpdate")).toHaveLength(1);
    await h.timers.advance(1);
    expect(h.webview.commands().filter((c) => c === "applyEngineUpdate")).toHaveLength(2);
    host({ updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" });
    expect(session.getSnapshot().screen).toBe("complete");
    await h.timers.advance(1000);
    expect(h.host.views[0]).toBe("scanning");
    await h.timers.until(() => reports().length >= 1);
    expect(reports()).toEqual(["success"]);
  });

  it("a failed delta falls back to the full package without an error screen or report", async () => {
    server.on("GET", "/releases/version.json", {
      body: [
        release({
          id: 100,
          version: "1.2.0",
          deltaBaseVersion: "1.1.0",
          deltaDownloadUrl: "d",
          deltaChecksumSha256: "d".repeat(64),
          deltaSizeBytes: 1024,
          deltaUncompressedSizeBytes: 2048,
        }),
      ],
    });
    h.bridge.updateState({ gpuVendor: "NVIDIA", gpuSmArch: 86, engineVariant: "trt10", currentVersion: "1.1.0" });
    const session = await downloading();
    host({ updateProgress: -1, updateError: "delta_validation_failed" });
    await h.timers.until(() => h.host.views.length >= 2);
    expect(session.getSnapshot().screen).not.toBe("error");
    expect(h.host.views).toEqual(["scanning", "update"]);
    // The fallback is the full package of the same release: its digest and sizes, not the delta's.
    expect(h.host.resolvedUpdate).toMatchObject({
      versionId: 100,
      isDelta: false,
      checksumSha256: "f".repeat(64),
      sizeBytes: 52428800,
      uncompressedSizeBytes: 104857600,
    });
    expect(reports()).toEqual([]);
  });

  it("messages before the download starts leave the confirm screen alone", () => {
    const session = open(engineUpdate);
    host({ updateProgress: -1, updateError: "stale" });
    expect(session.getSnapshot().screen).toBe("confirm");
  });
});
