import { describe, expect, it } from "vitest";
import type { ResolvedUpdate } from "../release/types";
import { followingView, type CheckFindings } from "./followingView";

function update(componentType: "launcher" | "engine", isMandatory: boolean): ResolvedUpdate {
  return {
    componentType,
    version: componentType === "launcher" ? "0.2.0" : "1.2.0",
    versionId: componentType === "launcher" ? 7 : 8,
    checksumSha256: "",
    sizeBytes: 0,
    uncompressedSizeBytes: 0,
    isMandatory,
    isDelta: false,
    gpuVariant: componentType === "launcher" ? "launcher" : "trt10",
    changelog: "",
  };
}

const L = update("launcher", false);
const LM = update("launcher", true);
const E = update("engine", false);
const EM = update("engine", true);

const cases: Array<[string, CheckFindings, ReturnType<typeof followingView>]> = [
  ["mandatory launcher beats everything", { launcherUpdate: LM, engineUpdate: EM, engineSupported: false, engineUsable: false }, { view: "update", update: LM }],
  ["unsupported machine", { launcherUpdate: L, engineUpdate: null, engineSupported: false, engineUsable: true }, { view: "error", error: "unsupported_gpu" }],
  ["mandatory engine", { launcherUpdate: L, engineUpdate: EM, engineSupported: true, engineUsable: true }, { view: "update", update: EM }],
  ["no usable engine, launcher update first", { launcherUpdate: L, engineUpdate: E, engineSupported: true, engineUsable: false }, { view: "update", update: L }],
  ["no usable engine, engine update", { launcherUpdate: null, engineUpdate: E, engineSupported: true, engineUsable: false }, { view: "update", update: E }],
  ["no usable engine and nothing to install", { launcherUpdate: null, engineUpdate: null, engineSupported: true, engineUsable: false }, { view: "error", error: "no_active_release" }],
  ["optional launcher update offered on the launch view", { launcherUpdate: L, engineUpdate: E, engineSupported: true, engineUsable: true }, { view: "launch", update: L }],
  ["optional engine update offered on the launch view", { launcherUpdate: null, engineUpdate: E, engineSupported: true, engineUsable: true }, { view: "launch", update: E }],
  ["up to date", { launcherUpdate: null, engineUpdate: null, engineSupported: true, engineUsable: true }, { view: "launch", update: null }],
];

describe("followingView", () => {
  it.each(cases)("%s", (_name, findings, expected) => {
    expect(followingView(findings)).toEqual(expected);
  });
});
