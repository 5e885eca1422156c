// Release selection: picks, for the launcher or the engine, the newest active
// release in "version.json" that fits this machine, and the package (full or
// delta) to download.

import { REQUEST_TIMEOUT_MS, withDeadline } from "../api/timedRequest";
import { CDN_BASE_URL } from "../config";
import { pageTimers, type Timers } from "../platform/timers";
import { resolveGpuVariant } from "./gpuVariant";
import { rolloutBucket } from "./rolloutBucket";
import type { CheckResult, ComponentType, DetectedGpu, ReleaseEnv, ReleaseRecord } from "./types";
import { isNewerVersion } from "./versionCompare";

export interface ReleaseSource {
  fetch: typeof fetch;
  now: () => number;
  cdnBaseUrl: string;
  // The clock of the request deadline, and the deadline (REQUEST_TIMEOUT_MS
  // when left out).
  timers?: Timers;
  timeoutMs?: number;
}

export const defaultReleaseSource: ReleaseSource = {
  fetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  cdnBaseUrl: CDN_BASE_URL,
};

const NO_LAUNCHER_PACKAGE = "No launcher package is currently configured on the server.";
const NO_ENGINE_PACKAGE = "No engine package is currently available for this GPU architecture.";

export async function loadReleaseList(source: ReleaseSource): Promise<ReleaseRecord[]> {
  try {
    const url = `${source.cdnBaseUrl.replace(/\/+$/, "")}/releases/version.json?_t=${source.now()}`;
    const body: unknown = await withDeadline(source.timers ?? pageTimers, source.timeoutMs ?? REQUEST_TIMEOUT_MS, async (signal) => {
      const response = await source.fetch(url, { cache: "no-store", signal });
      if (!response.ok) {
        throw new Error(`Failed to fetch version config from CDN (${response.status} ${response.statusText})`);
      }
      return (await response.json()) as unknown;
    });
    if (!Array.isArray(body)) throw new Error("version.json is not a list of releases");
    return body.filter((r): r is ReleaseRecord => r !== null && typeof r === "object");
  } catch (error) {
    console.error("[VersionService] Failed to load version.json from CDN:", error);
    const reason = error instanceof Error && error.message ? error.message : "网络连接异常";
    throw new Error(`CDN 版本配置获取失败 (${reason})，请检查 CDN 服务状态。`);
  }
}

function detectedGpuOf(env: ReleaseEnv): DetectedGpu {
  const arch = env.gpuSmArch === undefined || env.gpuSmArch === null ? undefined : Number(env.gpuSmArch);
  return { vendor: env.gpuVendor || "Unknown", model: env.gpuModel || "Unknown", smArch: arch };
}

function releaseTime(record: ReleaseRecord): number {
  const time = Date.parse(record.publishedAt || record.createdAt || "");
  return Number.isNaN(time) ? 0 : time;
}

function passesRollout(record: ReleaseRecord, bucket: number): boolean {
  if (!("rolloutPercent" in record) || record.rolloutPercent === undefined) return true;
  const percent = record.rolloutPercent === null ? 0 : Number(record.rolloutPercent);
  return bucket < percent;
}

function passesTargetDevices(record: ReleaseRecord, fingerprint: string): boolean {
  const list = typeof record.targetDeviceIds === "string" ? record.targetDeviceIds.trim() : "";
  if (!list) return true;
  return list.split(",").map((id) => id.trim()).includes(fingerprint);
}

function passesArchBounds(record: ReleaseRecord, smArch: number): boolean {
  if (!smArch) return true; // bounds need a known architecture
  const min = Number(record.minSmArch ?? 0);
  const max = Number(record.maxSmArch ?? 0);
  if (min && smArch < min) return false;
  if (max && smArch > max) return false;
  return true;
}

function installedVersionFor(component: ComponentType, env: ReleaseEnv, variant: string, forceFull: boolean): string {
  if (component === "launcher") return env.launcherVersion || "0.0.0";
  if (forceFull) return "0.0.0";
  return env.engineInstalled === true && env.engineVariant === variant ? env.currentVersion || "0.0.0" : "0.0.0";
}

export async function checkComponent(
  component: ComponentType,
  env: ReleaseEnv,
  forceFull: boolean,
  source: ReleaseSource = defaultReleaseSource,
): Promise<CheckResult> {
  const variant = component === "launcher" ? "launcher" : resolveGpuVariant(env.gpuVendor, env.gpuSmArch);
  const detectedGpu = detectedGpuOf(env);

  if (component === "engine" && variant === "unknown") {
    const nvidia = (env.gpuVendor ?? "").toUpperCase().includes("NVIDIA");
    return {
      supported: false,
      updateRequired: false,
      reason: nvidia ? "NO_ENGINE_FOR_GPU" : "GPU_NOT_SUPPORTED",
      message: nvidia ? NO_ENGINE_PACKAGE : "Your GPU vendor is not currently supported.",
      detectedGpu,
      gpuVariant: variant,
    };
  }

  const releases = (await loadReleaseList(source))
    .filter((r) => r.gpuVariant === variant && r.status === "active")
    .sort((a, b) => releaseTime(b) - releaseTime(a));

  if (releases.length === 0) {
    return {
      supported: false,
      updateRequired: false,
      reason: "NO_ENGINE_FOR_GPU",
      message: component === "launcher" ? NO_LAUNCHER_PACKAGE : NO_ENGINE_PACKAGE,
      detectedGpu,
      gpuVariant: variant,
    };
  }

  const installed = installedVersionFor(component, env, variant, forceFull);
  const fingerprint = env.deviceFingerprint || "default-fp";
  const bucket = rolloutBucket(fingerprint);
  const smArch = Number(env.gpuSmArch ?? 0) || 0;

  const chosen = releases.find(
    (r) =>
      isNewerVersion(r.version ?? "", installed) &&
      passesRollout(r, bucket) &&
      passesTargetDevices(r, fingerprint) &&
      passesArchBounds(r, smArch),
  );
  if (!chosen) {
    return {
      supported: true,
      updateRequired: false,
      message: "Already running the latest compatible version.",
      detectedGpu,
      gpuVariant: variant,
    };
  }

  const useDelta =
    component === "engine" &&
    !forceFull &&
    typeof chosen.deltaBaseVersion === "string" &&
    chosen.deltaBaseVersion === installed &&
    typeof chosen.deltaDownloadUrl === "string" &&
    chosen.deltaDownloadUrl !== "";

  return {
    supported: true,
    updateRequired: true,
    versionId: chosen.id,
    isMandatory: chosen.isMandatory,
    version: chosen.version,
    checksumSha256: useDelta ? chosen.deltaChecksumSha256 || chosen.checksumSha256 : chosen.checksumSha256,
    sizeBytes: useDelta ? (chosen.deltaSizeBytes ?? chosen.sizeBytes) : chosen.sizeBytes,
    uncompressedSizeBytes: useDelta
      ? (chosen.deltaUncompressedSizeBytes ?? chosen.uncompressedSizeBytes)
      : chosen.uncompressedSizeBytes,
    isDelta: useDelta,
    changelog: chosen.changelog || "No release notes.",
    detectedGpu,
    gpuVariant: variant,
  };
}

export function checkLauncher(env: ReleaseEnv, source?: ReleaseSource): Promise<CheckResult> {
  return checkComponent("launcher", env, false, source);
}

export function checkEngine(env: ReleaseEnv, forceFull = false, source?: ReleaseSource): Promise<CheckResult> {
  return checkComponent("engine", env, forceFull, source);
}
