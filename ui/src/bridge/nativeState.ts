// The flat state the host reports to the page. Every host message and every
// local update is merged over it; members a message does not carry stay.

export interface NativeState {
  gpuVendor: string;
  gpuModel: string;
  gpuSmArch?: number;
  isLaunching: boolean;
  engineRunning: boolean;
  updateProgress: number;
  updateSpeedMB: number;
  remainingSeconds: number;
  currentVersion: string;
  launcherVersion: string;
  targetVersion: string;
  engineInstalled: boolean;
  engineVariant: string;
  updateError: string;
  updateState: string;
  deviceFingerprint?: string;
  osVersion?: string;
  stagingReady?: boolean;
  cmd?: string;
  launcherUpdateAvailable?: boolean;
  launcherTargetVersion?: string;
  [member: string]: unknown;
}

export function initialNativeState(): NativeState {
  return {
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
  };
}

// The reset applied before a download starts and when the update view opens.
export const FRESH_UPDATE_STATE: Readonly<Partial<NativeState>> = {
  updateProgress: 0,
  updateSpeedMB: 0,
  remainingSeconds: 0,
  updateError: "",
  updateState: "",
  stagingReady: false,
};
