// The one telemetry record sent each time the launch view is reached.

import type { NativeState } from "../bridge/nativeState";
import { resolveGpuVariant } from "../release/gpuVariant";
import { postJson } from "./apiClient";

export function buildTelemetryRecord(state: NativeState, now: number): Record<string, unknown> {
  return {
    deviceFingerprint: state.deviceFingerprint,
    gpuVendor: state.gpuVendor,
    gpuModel: state.gpuModel,
    gpuSmArch: state.gpuSmArch,
    engineRunning: state.engineRunning,
    osVersion: state.osVersion,
    installedVer: state.currentVersion || null,
    launcherVer: state.launcherVersion || null,
    engineVariant: resolveGpuVariant(state.gpuVendor, state.gpuSmArch),
    timestamp: now,
  };
}

export function uploadTelemetry(record: Record<string, unknown>): Promise<unknown> {
  return postJson("/telemetry/upload", record);
}
