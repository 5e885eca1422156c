import { createContext, useContext } from "react";
import type { UserRecord } from "../api/authService";
import type { LauncherBridge } from "../bridge/launcherBridge";
import type { NativeState } from "../bridge/nativeState";
import type { FlowController } from "../flow/flowController";
import type { LaunchApplyStatus, StartupPhase, ViewName } from "../flow/flowTypes";
import type { Lang, Translate } from "../i18n/language";
import type { Timers } from "../platform/timers";
import type { FlowError, ResolvedUpdate } from "../release/types";

export interface AppContextValue {
  lang: Lang;
  setLang(lang: Lang): void;
  currentView: ViewName;
  nativeState: NativeState;
  user: UserRecord | null;
  resolvedUpdate: ResolvedUpdate | null;
  flowError: FlowError | null;
  startupPhase: StartupPhase;
  launchApply: LaunchApplyStatus;
  flow: FlowController;
  bridge: LauncherBridge;
  timers: Timers;
  t: Translate;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useAppContext must be used within AppProvider");
  return value;
}
