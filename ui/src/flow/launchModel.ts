// What the launch view shows: the busy rule, banners, status and button label.

import type { NativeState } from "../bridge/nativeState";
import { fillPlaceholders, type Translate } from "../i18n/language";
import type { ResolvedUpdate } from "../release/types";

export type BannerAction = "navigateToUpdate" | "applyUpdate";

export interface Banner {
  id: "launcher_update" | "engine_update" | "engine_ready" | "mandatory";
  text: string;
  buttonLabel: string;
  action: BannerAction;
}

export interface LaunchModel {
  busy: boolean;
  banners: Banner[];
  statusText: string;
  launchLabel: string;
  launcherVersionText: string;
  engineVersionText: string;
}

export function launchModel(state: NativeState, update: ResolvedUpdate | null, t: Translate): LaunchModel {
  const running = Boolean(state.engineRunning);
  const launching = Boolean(state.isLaunching);
  const mandatory = Boolean(update?.isMandatory);
  const launcherUpdateAvailable = Boolean(state.launcherUpdateAvailable);
  const stagingReady = Boolean(state.stagingReady);

  const decorate = (text: string) => (running ? `${text} (${t("tip.stop_engine_to_update")})` : text);
  const label = (key: string) => (running ? t("btn.stop_engine_first") : key);

  const banners: Banner[] = [];
  if (launcherUpdateAvailable) {
    banners.push({
      id: "launcher_update",
      text: decorate(fillPlaceholders(t("banner.launcher_update"), { version: state.launcherTargetVersion || "latest" })),
      buttonLabel: label(t("btn.upgrade_launcher")),
      action: "navigateToUpdate",
    });
  }
  if (update?.componentType === "engine" && !stagingReady && !launcherUpdateAvailable) {
    banners.push({
      id: "engine_update",
      text: decorate(fillPlaceholders(t("banner.engine_update"), { version: update.version || "latest" })),
      buttonLabel: label(t("btn.upgrade_engine")),
      action: "navigateToUpdate",
    });
  }
  if (stagingReady && !launcherUpdateAvailable) {
    banners.push({
      id: "engine_ready",
      text: decorate(t("banner.engine_ready")),
      buttonLabel: label(t("btn.apply_engine")),
      action: "applyUpdate",
    });
  }
  if (update && mandatory) {
    const text =
      update.componentType === "launcher"
        ? `检测到必须安装的 Launcher 更新 v${update.version}，更新完成前无法继续启动。`
        : `检测到必须安装的引擎更新 v${update.version}，更新完成前无法继续启动。`;
    banners.push({ id: "mandatory", text: decorate(text), buttonLabel: label("立即更新"), action: "navigateToUpdate" });
  }

  return {
    busy: launching || running || mandatory,
    banners,
    statusText: launching ? "Engine Loading..." : running ? "Engine is Running" : t("tip.ready"),
    launchLabel: running ? "RUNNING" : launching ? "LOADING" : mandatory ? "UPDATE REQUIRED" : t("btn.launch"),
    launcherVersionText: `Launcher v${state.launcherVersion || "1.0.0"}`,
    engineVersionText: `Engine v${state.currentVersion || "1.0.0"}`,
  };
}
