// What the launch view shows: the busy rule, banners, status and button label.
// Every text comes from the tables; next to each goes the language it is
// written in, since some are fixed in one language whatever the page shows.

import type { NativeState } from "../bridge/nativeState";
import { fillPlaceholders, textLanguage, type Lang, type Translate } from "../i18n/language";
import type { ResolvedUpdate } from "../release/types";

export type BannerAction = "navigateToUpdate" | "applyUpdate";

export interface Banner {
  id: "launcher_update" | "engine_update" | "engine_ready" | "mandatory";
  text: string;
  textLang: Lang;
  buttonLabel: string;
  buttonLang: Lang;
  action: BannerAction;
}

export interface LaunchModel {
  busy: boolean;
  banners: Banner[];
  statusText: string;
  statusLang: Lang;
  launchLabel: string;
  launchLang: Lang;
  launcherVersionText: string;
  engineVersionText: string;
  versionLang: Lang;
}

export function launchModel(state: NativeState, update: ResolvedUpdate | null, t: Translate, pageLang: Lang = "en"): LaunchModel {
  const running = Boolean(state.engineRunning);
  const launching = Boolean(state.isLaunching);
  const mandatory = Boolean(update?.isMandatory);
  const launcherUpdateAvailable = Boolean(state.launcherUpdateAvailable);
  const stagingReady = Boolean(state.stagingReady);
  const langOf = (key: string) => textLanguage(key, pageLang);
  const latest = t("label.latest");

  const banner = (id: Banner["id"], textKey: string, text: string, buttonKey: string, action: BannerAction): Banner => ({
    id,
    // While the engine runs the banner says why its button does nothing.
    text: running ? `${text} (${t("tip.stop_engine_to_update")})` : text,
    textLang: running && langOf(textKey) !== pageLang ? pageLang : langOf(textKey),
    buttonLabel: running ? t("btn.stop_engine_first") : t(buttonKey),
    buttonLang: running ? pageLang : langOf(buttonKey),
    action,
  });

  const banners: Banner[] = [];
  if (launcherUpdateAvailable) {
    const text = fillPlaceholders(t("banner.launcher_update"), { version: state.launcherTargetVersion || latest });
    banners.push(banner("launcher_update", "banner.launcher_update", text, "btn.upgrade_launcher", "navigateToUpdate"));
  }
  if (update?.componentType === "engine" && !stagingReady && !launcherUpdateAvailable) {
    const text = fillPlaceholders(t("banner.engine_update"), { version: update.version || latest });
    banners.push(banner("engine_update", "banner.engine_update", text, "btn.upgrade_engine", "navigateToUpdate"));
  }
  if (stagingReady && !launcherUpdateAvailable) {
    banners.push(banner("engine_ready", "banner.engine_ready", t("banner.engine_ready"), "btn.apply_engine", "applyUpdate"));
  }
  if (update && mandatory) {
    const key = update.componentType === "launcher" ? "banner.mandatory_launcher" : "banner.mandatory_engine";
    banners.push(banner("mandatory", key, fillPlaceholders(t(key), { version: update.version }), "btn.update_mandatory", "navigateToUpdate"));
  }

  const statusKey = launching ? "status.engine_loading" : running ? "status.engine_running" : "tip.ready";
  const launchKey = running ? "btn.launch_running" : launching ? "btn.launch_loading" : mandatory ? "btn.launch_update_required" : "btn.launch";
  return {
    busy: launching || running || mandatory,
    banners,
    statusText: t(statusKey),
    statusLang: langOf(statusKey),
    launchLabel: t(launchKey),
    launchLang: langOf(launchKey),
    launcherVersionText: fillPlaceholders(t("label.launcher_version"), { version: state.launcherVersion || "1.0.0" }),
    engineVersionText: fillPlaceholders(t("label.engine_version"), { version: state.currentVersion || "1.0.0" }),
    versionLang: langOf("label.engine_version"),
  };
}
