import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeWebView } from "../testing/fakeWebView";
import { ManualTimers } from "../testing/manualTimers";
import { imitateHost } from "./devHost";
import { LauncherBridge, type BridgeHostWindow, type BridgeOptions } from "./launcherBridge";

describe("LauncherBridge with a host", () => {
  let webview: FakeWebView;
  let hostWindow: BridgeHostWindow;
  let timers: ManualTimers;
  let bridge: LauncherBridge;

  beforeEach(() => {
    webview = new FakeWebView();
    hostWindow = webview.hostWindow();
    timers = new ManualTimers();
    bridge = new LauncherBridge({ hostWindow, timers });
  });
  afterEach(() => vi.restoreAllMocks());

  it("starts from the initial state", () => {
    expect(bridge.lastState).toEqual({
      gpuVendor: "",
      gpuModel: "",
      isLaunching: false,
      engineRunning: false,
      updateProgress: 0,
      updateSpeedMB: 0,
      remainingSeconds: 0,
      currentVersion: "1.0.0",
      launcherVersion: "1.0.0",
      targetVersion: "1.1.2",
      engineInstalled: true,
      engineVariant: "unknown",
      updateError: "",
      updateState: "",
    });
    expect("gpuSmArch" in bridge.lastState).toBe(false);
    expect(typeof hostWindow.onLauncherState).toBe("function");
  });

  it.each([
    ["startEnvironmentCheck", {}, '{"cmd":"startEnvironmentCheck"}'],
    ["setLanguage", { lang: "en" }, '{"cmd":"setLanguage","lang":"en"}'],
    [
      "startUpdate",
      { downloadUrl: "http://h/p.zip", version: "1.2.0", uncompressedSizeBytes: 5000, checksumSha256: "ab", isDelta: true, gpuVariant: "trt10" },
      '{"cmd":"startUpdate","downloadUrl":"http://h/p.zip","version":"1.2.0","uncompressedSizeBytes":5000,"checksumSha256":"ab","isDelta":true,"gpuVariant":"trt10"}',
    ],
  ])("sends %s as compact JSON with cmd first", (cmd, fields, text) => {
    bridge.send(cmd as "setLanguage", fields as never);
    expect(webview.posted).toEqual([text]);
  });

  it("merges host messages, object or text, and notifies in subscription order", () => {
    const seen: string[] = [];
    bridge.onState(() => seen.push("first"));
    bridge.onState(() => seen.push("second"));
    seen.length = 0;
    webview.deliver({ gpuVendor: "NVIDIA", gpuSmArch: 86 });
    webview.deliver('{"updateProgress":45,"updateState":"downloading"}');
    expect(seen).toEqual(["first", "second", "first", "second"]);
    expect(bridge.lastState).toMatchObject({ gpuVendor: "NVIDIA", gpuSmArch: 86, updateProgress: 45, updateState: "downloading", engineInstalled: true });
  });

  it.each(["{not json", "null", "[1,2]", "7"])("merges nothing for %j", (text) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const before = bridge.lastState;
    let calls = 0;
    bridge.onState(() => calls++);
    webview.deliver(text);
    expect(bridge.lastState).toEqual(before);
    expect(calls).toBe(2);
    if (text === "{not json") expect(error).toHaveBeenCalledWith("Failed to parse launcher state:", expect.any(SyntaxError));
  });

  it("onState calls at once and stops after unsubscribe; updateState notifies", () => {
    const states: number[] = [];
    const off = bridge.onState((s) => states.push(s.updateProgress));
    bridge.updateState({ updateProgress: 10 });
    off();
    bridge.updateState({ updateProgress: 20 });
    expect(states).toEqual([0, 10]);
    expect(bridge.lastState.updateProgress).toBe(20);
  });

  it("waitForEnvironmentCheck takes the next notification of any kind", async () => {
    const wait = bridge.waitForEnvironmentCheck(30000);
    expect(webview.commands()).toEqual(["startEnvironmentCheck"]);
    webview.deliver({ updateProgress: 12 });
    const state = await wait;
    expect(state?.updateProgress).toBe(12);
    webview.deliver({ gpuModel: "late" });
    expect(timers.pendingCount).toBe(0);
  });

  it("waitForEnvironmentCheck resolves with none after the time-out", async () => {
    const wait = bridge.waitForEnvironmentCheck(30000);
    let result: unknown = "pending";
    void wait.then((r) => (result = r));
    await timers.advance(29999);
    expect(result).toBe("pending");
    await timers.advance(1);
    expect(result).toBeNull();
  });

  it("waitForEnvironmentCheck defaults to 3000 ms", async () => {
    const wait = bridge.waitForEnvironmentCheck();
    expect(timers.pendingDelays).toEqual([3000]);
    await timers.advance(3000);
    expect(await wait).toBeNull();
  });
});

// Dev mode as the development server sets it up: no host, the stand-in attached.
function devBridge(options: BridgeOptions): LauncherBridge {
  const bridge = new LauncherBridge(options);
  bridge.attachDevHost(imitateHost);
  return bridge;
}

describe("LauncherBridge in dev mode", () => {
  it("imitates the environment check in five steps and sets the GPU from the second", async () => {
    const timers = new ManualTimers();
    const log = vi.fn();
    const bridge = devBridge({ hostWindow: {}, timers, log });
    expect(bridge.isDevMode).toBe(true);
    const progress: unknown[] = [];
    bridge.onState((s) => progress.push(s.scanProgress));
    bridge.send("startEnvironmentCheck");
    expect(log).toHaveBeenCalledWith("[LauncherBridge] (dev mode) send:", '{"cmd":"startEnvironmentCheck"}');
    await timers.advance(1000);
    expect(bridge.lastState.gpuModel).toBe("");
    await timers.advance(1000);
    expect(bridge.lastState).toMatchObject({ gpuVendor: "NVIDIA", gpuModel: "NVIDIA TITAN", gpuSmArch: 75 });
    await timers.advance(3000);
    expect(progress.slice(1)).toEqual([10, 35, 60, 85, 100]);
  });

  it("imitates a download in 4 to 12 point steps every 500 ms", async () => {
    const timers = new ManualTimers();
    let n = 0;
    const randoms = [0, 0.99, 0.5, 0.999];
    const bridge = devBridge({ hostWindow: {}, timers, log: () => {}, random: () => randoms[n++ % randoms.length] });
    const steps: number[] = [];
    bridge.onState((s) => steps.push(s.updateProgress));
    bridge.send("startUpdate", { downloadUrl: "x" } as never);
    await timers.advance(20000);
    const values = steps.slice(1);
    expect(values.at(-1)).toBe(100);
    for (let i = 1; i < values.length - 1; i++) {
      expect(values[i] - values[i - 1]).toBeGreaterThanOrEqual(4);
      expect(values[i] - values[i - 1]).toBeLessThanOrEqual(12);
    }
    expect(bridge.lastState.updateSpeedMB).toBeGreaterThanOrEqual(12);
    expect(bridge.lastState.updateSpeedMB).toBeLessThanOrEqual(17);
  });

  it("imitates launch and apply", async () => {
    const timers = new ManualTimers();
    const log = vi.fn();
    const bridge = devBridge({ hostWindow: {}, timers, log });
    bridge.send("launchEngine");
    expect(bridge.lastState.isLaunching).toBe(true);
    await timers.advance(2000);
    expect(bridge.lastState).toMatchObject({ isLaunching: false, engineRunning: true });
    expect(log).toHaveBeenCalledWith("[LauncherBridge Mock] Quellix engine launched successfully!");
    bridge.updateState({ stagingReady: true });
    bridge.send("applyEngineUpdate");
    expect(bridge.lastState).toMatchObject({ stagingReady: false, currentVersion: "1.1.2" });
    expect(log).toHaveBeenCalledWith("[LauncherBridge Mock] Applying engine update...");
  });
});
