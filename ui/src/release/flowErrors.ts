// Error-view records built from release-check results.

import type { Translate } from "../i18n/language";
import type { CheckResult, DetectedGpu, FlowError, ReleaseEnv } from "./types";

function fallbackGpu(env: ReleaseEnv): DetectedGpu | undefined {
  if (!env.gpuModel) return undefined;
  return { vendor: env.gpuVendor || "NVIDIA", model: env.gpuModel, smArch: env.gpuSmArch };
}

export function getUnsupportedGpuError(result: CheckResult | null | undefined, env: ReleaseEnv, t: Translate): FlowError {
  return {
    reason: result?.reason || "GPU_NOT_SUPPORTED",
    message: result?.message || t("tip.hardware_unsupported"),
    detectedGpu: result?.detectedGpu || fallbackGpu(env),
    isPermanent: result?.reason === "GPU_NOT_SUPPORTED",
  };
}

export function getNoActiveReleaseError(result: CheckResult | null | undefined, env: ReleaseEnv): FlowError {
  return {
    reason: result?.reason || "NO_ACTIVE_RELEASE",
    message: result?.message || "No compatible engine found.",
    detectedGpu: result?.detectedGpu || fallbackGpu(env),
    isPermanent: false,
  };
}
