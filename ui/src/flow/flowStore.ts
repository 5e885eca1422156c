// The page state the flow decides: which view shows, for whom, with which
// update or error. One immutable snapshot, replaced on every change, so React
// reads it through useSyncExternalStore and the flow reads the same values
// without copies.

import type { UserRecord } from "../api/authService";
import type { NativeState } from "../bridge/nativeState";
import { translatorFor, type Lang } from "../i18n/language";
import type { FlowError, ResolvedUpdate } from "../release/types";
import type { FlowHost, LaunchApplyStatus, StartupPhase, ViewName } from "./flowTypes";

export interface FlowSnapshot {
  lang: Lang;
  currentView: ViewName;
  nativeState: NativeState;
  user: UserRecord | null;
  resolvedUpdate: ResolvedUpdate | null;
  flowError: FlowError | null;
  startupPhase: StartupPhase;
  launchApply: LaunchApplyStatus;
}

export class FlowStore implements FlowHost {
  private snapshot: FlowSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(
    initial: Pick<FlowSnapshot, "lang" | "user">,
    private readonly showAlert: (text: string) => void = (text) => window.alert(text),
  ) {
    this.snapshot = {
      lang: initial.lang,
      currentView: "auth",
      nativeState: {} as NativeState,
      user: initial.user,
      resolvedUpdate: null,
      flowError: null,
      startupPhase: "verifying_token",
      launchApply: "idle",
    };
  }

  getSnapshot = (): FlowSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set<K extends keyof FlowSnapshot>(key: K, value: FlowSnapshot[K]): void {
    if (this.snapshot[key] === value) return;
    this.snapshot = { ...this.snapshot, [key]: value };
    for (const listener of [...this.listeners]) listener();
  }

  setLang = (lang: Lang) => this.set("lang", lang);
  setView = (view: ViewName) => this.set("currentView", view);
  setUser = (user: UserRecord | null) => this.set("user", user);
  setNativeState = (state: NativeState) => this.set("nativeState", state);
  setResolvedUpdate = (update: ResolvedUpdate | null) => this.set("resolvedUpdate", update);
  setFlowError = (error: FlowError | null) => this.set("flowError", error);
  setStartupPhase = (phase: StartupPhase) => this.set("startupPhase", phase);
  setLaunchApply = (status: LaunchApplyStatus) => this.set("launchApply", status);
  getUser = () => this.snapshot.user;
  getNativeState = () => this.snapshot.nativeState;
  getResolvedUpdate = () => this.snapshot.resolvedUpdate;
  t = (key: string) => translatorFor(this.snapshot.lang)(key);
  alert = (text: string) => this.showAlert(text);
}
