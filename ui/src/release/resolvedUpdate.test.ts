import { describe, expect, it } from "vitest";
import { getNoActiveReleaseError, getUnsupportedGpuError } from "./flowErrors";
import { toResolvedUpdate } from "./resolvedUpdate";
import type { CheckResult } from "./types";

const t = (key: string) => `<${key}>`;

describe("toResolvedUpdate", () => {
  it.each<[string, CheckResult | null]>([
    ["no result", null],
    ["no update required", { supported: true, updateRequired: false, versionId: 3 }],
    ["no version id", { supported: true, updateRequired: true }],
  ])("gives none for %s", (_name, result) => {
    expect(toResolvedUpdate("engine", result)).toBeNull();
  });

  it("fills defaults for missing members", () => {
    expect(toResolvedUpdate("launcher", { supported: true, updateRequired: true, versionId: "r9", gpuVariant: "launcher" })).toEqual({
      componentType: "launcher",
      versionId: "r9",
      version: "",
      sizeBytes: 0,
      uncompressedSizeBytes: 0,
      changelog: "",
      checksumSha256: "",
      isMandatory: false,
      isDelta: false,
      gpuVariant: "launcher",
    });
  });
});

describe("flow errors from results", () => {
  const env = { gpuVendor: "", gpuModel: "Radeon X", gpuSmArch: 0 };

  it.each([
    [{ supported: false, updateRequired: false, reason: "GPU_NOT_SUPPORTED", message: "m" }, "GPU_NOT_SUPPORTED", "m", true],
    [{ supported: false, updateRequired: false, reason: "NO_ENGINE_FOR_GPU" }, "NO_ENGINE_FOR_GPU", "<tip.hardware_unsupported>", false],
    [null, "GPU_NOT_SUPPORTED", "<tip.hardware_unsupported>", false],
  ])("unsupported GPU error %#", (result, reason, message, permanent) => {
    const error = getUnsupportedGpuError(result as CheckResult | null, env, t);
    expect(error).toEqual({ reason, message, isPermanent: permanent, detectedGpu: { vendor: "NVIDIA", model: "Radeon X", smArch: 0 } });
  });

  it("no-active-release error keeps the result's reason and has no hardware without a model", () => {
    expect(getNoActiveReleaseError(null, {})).toEqual({ reason: "NO_ACTIVE_RELEASE", message: "No compatible engine found.", detectedGpu: undefined, isPermanent: false });
    expect(getNoActiveReleaseError({ supported: false, updateRequired: false, reason: "NO_ENGINE_FOR_GPU", message: "x" }, {}).reason).toBe("NO_ENGINE_FOR_GPU");
  });
});
