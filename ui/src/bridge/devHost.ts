// Imitation of the host for a page opened in a plain browser: answers the
// commands with plausible state changes so every view can be exercised.

import type { CommandName } from "./hostCommands";
import type { LauncherBridge } from "./launcherBridge";

const SCAN_STEPS = [10, 35, 60, 85, 100];

function imitateEnvironmentCheck(bridge: LauncherBridge): void {
  SCAN_STEPS.forEach((percent, index) => {
    bridge.timers.setTimeout(() => {
      const partial: Record<string, unknown> = { scanProgress: percent };
      if (index >= 1 && !bridge.lastState.gpuModel) {
        partial.gpuVendor = "NVIDIA";
        partial.gpuModel = "NVIDIA TITAN";
        partial.gpuSmArch = 75;
      }
      bridge.updateState(partial);
    }, (index + 1) * 1000);
  });
}

function imitateDownload(bridge: LauncherBridge): void {
  let progress = 0;
  const tick = () => {
    progress = Math.min(100, progress + 4 + Math.floor(bridge.random() * 9));
    const speed = Math.round((12 + bridge.random() * 5) * 10) / 10;
    bridge.updateState({
      updateProgress: progress,
      updateState: progress >= 100 ? "complete" : "downloading",
      updateSpeedMB: speed,
      remainingSeconds: Math.ceil((100 - progress) * 0.8),
    });
    if (progress < 100) bridge.timers.setTimeout(tick, 500);
  };
  bridge.timers.setTimeout(tick, 500);
}

function imitateLaunch(bridge: LauncherBridge): void {
  bridge.updateState({ isLaunching: true });
  bridge.timers.setTimeout(() => {
    bridge.updateState({ isLaunching: false, engineRunning: true });
    bridge.log("[LauncherBridge Mock] Quellix engine launched successfully!");
  }, 2000);
}

function imitateApply(bridge: LauncherBridge): void {
  bridge.log("[LauncherBridge Mock] Applying engine update...");
  // The host's reply to a successful apply carries the finished state too.
  bridge.updateState({
    updateState: "complete",
    updateProgress: 100,
    stagingReady: false,
    currentVersion: bridge.lastState.targetVersion || "1.1.0",
  });
}

export function imitateHost(bridge: LauncherBridge, cmd: CommandName): void {
  switch (cmd) {
    case "startEnvironmentCheck":
      imitateEnvironmentCheck(bridge);
      break;
    case "startUpdate":
    case "startLauncherUpdate":
      imitateDownload(bridge);
      break;
    case "launchEngine":
      imitateLaunch(bridge);
      break;
    case "applyEngineUpdate":
      imitateApply(bridge);
      break;
    default:
      break;
  }
}
