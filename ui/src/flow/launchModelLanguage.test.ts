import { describe, expect, it } from "vitest";
import { initialNativeState, type NativeState } from "../bridge/nativeState";
import { translatorFor, type Lang } from "../i18n/language";
import type { ResolvedUpdate } from "../release/types";
import { launchModel } from "./launchModel";

const engineUpdate: ResolvedUpdate = {
  componentType: "engine",
  versionId: 1,
  version: "1.2.0",
  sizeBytes: 0,
  uncompressedSizeBytes: 0,
  changelog: "",
  checksumSha256: "",
  isMandatory: true,
  isDelta: false,
  gpuVariant: "trt10",
};

const state = (partial: Partial<NativeState>): NativeState => ({ ...initialNativeState(), ...partial });
const model = (lang: Lang, partial: Partial<NativeState>, update: ResolvedUpdate | null) => launchModel(state(partial), update, translatorFor(lang), lang);

describe("launch view texts and their languages", () => {
  it.each<[Lang, Partial<NativeState>, string, Lang, string, Lang]>([
    ["zh", {}, "空间视觉推理引擎已就绪", "zh", "启动引擎", "zh"],
    ["zh", { isLaunching: true }, "Engine Loading...", "en", "LOADING", "en"],
    ["zh", { engineRunning: true }, "Engine is Running", "en", "RUNNING", "en"],
    ["en", {}, "Spatial Vision Inference Engine Ready", "en", "LAUNCH", "en"],
  ])("%s page, state %j", (lang, partial, status, statusLang, label, launchLang) => {
    const m = model(lang, partial, null);
    expect([m.statusText, m.statusLang, m.launchLabel, m.launchLang]).toEqual([status, statusLang, label, launchLang]);
  });

  it.each<Lang>(["en", "zh"])("the mandatory banner keeps its Chinese text on a %s page and says so", (lang) => {
    const m = model(lang, {}, engineUpdate);
    const mandatory = m.banners.find((b) => b.id === "mandatory");
    expect(mandatory).toMatchObject({
      text: "检测到必须安装的引擎更新 v1.2.0，更新完成前无法继续启动。",
      textLang: "zh",
      buttonLabel: "立即更新",
      buttonLang: "zh",
    });
    expect(m.launchLabel).toBe("UPDATE REQUIRED");
    expect(m.launchLang).toBe("en");
    expect(m.engineVersionText).toBe("Engine v1.0.0");
    expect(m.versionLang).toBe("en");
  });
});
