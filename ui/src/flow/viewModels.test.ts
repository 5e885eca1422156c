import { describe, expect, it } from "vitest";
import { initialNativeState, type NativeState } from "../bridge/nativeState";
import { isTranslationKey, translatorFor } from "../i18n/language";
import type { FlowError, ResolvedUpdate } from "../release/types";
import { errorViewMessage, isPermanentError } from "./errorMessage";
import { launchModel } from "./launchModel";
import { scanningStatus } from "./scanningStatus";

const en = translatorFor("en");

describe("scanningStatus", () => {
  it.each([
    ["verifying_token", "Verifying authentication token...", 15],
    ["checking_environment", "Scanning hardware topology...", 40],
    ["checking_launcher_version", "Checking launcher updates...", 70],
    ["checking_engine_version", "Verifying engine component compatibility...", 90],
    ["done", "Environment validated successfully.", 100],
    ["something", "Initializing environmental sweep...", 0],
  ])("%s", (phase, text, percent) => {
    const status = scanningStatus(phase, "RTX 4090", en);
    expect(status).toEqual({ text, percent, integrityLine: `SYSTEM INTEGRITY: ${percent}% | RTX 4090` });
  });

  it("names the hardware scan while no model is known", () => {
    expect(scanningStatus("done", "", en).integrityLine).toBe("SYSTEM INTEGRITY: 100% | Hardware Scan");
  });
});

describe("errorViewMessage", () => {
  const isKey = (text: string) => isTranslationKey("en", text);
  it.each<[FlowError | null, string]>([
    [{ reason: "GPU_NOT_SUPPORTED", message: "x" }, "Your hardware configuration is not supported by the engine."],
    [{ reason: "NO_ENGINE_FOR_GPU", message: "x" }, "No engine version is currently available for your hardware architecture. Please try again later."],
    [{ reason: "NO_ACTIVE_RELEASE", message: "x" }, "No active release is currently configured on the server. Please contact your system administrator."],
    [{ reason: "NATIVE_TIMEOUT", message: "" }, "Hardware detection timed out. Please restart the application."],
    [{ reason: "NETWORK", message: "CDN 版本配置获取失败 (HTTP 404)" }, "CDN 版本配置获取失败 (HTTP 404)"],
    [{ reason: "NETWORK", message: "request failed" }, "Failed to reach version server or unsupported hardware detected. Please check your connection and ensure you have a dedicated NVIDIA/AMD GPU."],
    [{ reason: "NETWORK", message: "Network down" }, "Failed to reach version server or unsupported hardware detected. Please check your connection and ensure you have a dedicated NVIDIA/AMD GPU."],
    [{ reason: "NETWORK", message: "" }, "Failed to reach version server or unsupported hardware detected. Please check your connection and ensure you have a dedicated NVIDIA/AMD GPU."],
    [{ reason: "OTHER", message: "tip.native_timeout" }, "Hardware detection timed out. Please restart the application."],
    [{ reason: "OTHER", message: "Plain words" }, "Plain words"],
    [{ reason: "OTHER", message: "" }, "Failed to reach version server or unsupported hardware detected. Please check your connection and ensure you have a dedicated NVIDIA/AMD GPU."],
  ])("%j", (error, expected) => {
    expect(errorViewMessage(error, en, isKey)).toBe(expected);
  });

  it.each<[FlowError | null, boolean]>([
    [{ reason: "GPU_NOT_SUPPORTED", message: "" }, true],
    [{ reason: "GPU_NOT_SUPPORTED", message: "", isPermanent: false }, false],
    [{ reason: "NETWORK", message: "", isPermanent: true }, true],
    [{ reason: "NETWORK", message: "" }, false],
    [null, false],
  ])("permanence of %j is %s", (error, expected) => {
    expect(isPermanentError(error)).toBe(expected);
  });
});

describe("launchModel", () => {
  const engineUpdate: ResolvedUpdate = { componentType: "engine", versionId: 5, version: "1.4.0", sizeBytes: 1, uncompressedSizeBytes: 1, changelog: "", checksumSha256: "", isMandatory: false, isDelta: false };
  const state = (o: Partial<NativeState>): NativeState => ({ ...initialNativeState(), launcherVersion: "0.1.0", currentVersion: "1.3.0", ...o });

  it.each<[string, Partial<NativeState>, ResolvedUpdate | null, { busy: boolean; label: string; status: string; banners: string[] }]>([
    ["idle", {}, null, { busy: false, label: "LAUNCH", status: "Spatial Vision Inference Engine Ready", banners: [] }],
    ["launching", { isLaunching: true }, null, { busy: true, label: "LOADING", status: "Engine Loading...", banners: [] }],
    ["running", { engineRunning: true }, null, { busy: true, label: "RUNNING", status: "Engine is Running", banners: [] }],
    ["running while still flagged launching", { engineRunning: true, isLaunching: true }, null, { busy: true, label: "RUNNING", status: "Engine Loading...", banners: [] }],
    ["mandatory engine", {}, { ...engineUpdate, isMandatory: true }, { busy: true, label: "UPDATE REQUIRED", status: "Spatial Vision Inference Engine Ready", banners: ["engine_update", "mandatory"] }],
    ["engine update", {}, engineUpdate, { busy: false, label: "LAUNCH", status: "Spatial Vision Inference Engine Ready", banners: ["engine_update"] }],
    ["launcher update hides the engine banners", { launcherUpdateAvailable: true, launcherTargetVersion: "0.2.0", stagingReady: true }, engineUpdate, { busy: false, label: "LAUNCH", status: "Spatial Vision Inference Engine Ready", banners: ["launcher_update"] }],
    ["staged engine", { stagingReady: true }, engineUpdate, { busy: false, label: "LAUNCH", status: "Spatial Vision Inference Engine Ready", banners: ["engine_ready"] }],
  ])("%s", (_name, partial, update, expected) => {
    const model = launchModel(state(partial), update, en);
    expect({ busy: model.busy, label: model.launchLabel, status: model.statusText, banners: model.banners.map((b) => b.id) }).toEqual(expected);
  });

  it("builds banner texts and switches labels while the engine runs", () => {
    const idle = launchModel(state({ launcherUpdateAvailable: true, launcherTargetVersion: "" }), null, en);
    expect(idle.banners[0]).toMatchObject({ text: "New Launcher version vlatest available!", buttonLabel: "Upgrade Launcher Now", action: "navigateToUpdate" });
    const running = launchModel(state({ engineRunning: true, stagingReady: true }), null, en);
    expect(running.banners[0]).toMatchObject({
      text: "Engine background update is downloaded and ready to apply! (Engine is running. Please stop the engine before updating)",
      buttonLabel: "Stop Engine First",
      action: "applyUpdate",
    });
    const mandatory = launchModel(state({}), { ...engineUpdate, componentType: "launcher", isMandatory: true, version: "0.3.0" }, en);
    expect(mandatory.banners.map((b) => b.text)).toEqual(["检测到必须安装的 Launcher 更新 v0.3.0，更新完成前无法继续启动。"]);
    expect(mandatory.banners[0].buttonLabel).toBe("立即更新");
    expect(idle.launcherVersionText).toBe("Launcher v0.1.0");
    expect(launchModel(state({ currentVersion: "", launcherVersion: "" }), null, en).engineVersionText).toBe("Engine v1.0.0");
  });
});
