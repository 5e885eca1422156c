import type { UserRecord } from "../api/authService";
import type { NativeState } from "../bridge/nativeState";
import type { Translate } from "../i18n/language";
import type { CheckResult, FlowError, ReleaseEnv, ResolvedUpdate } from "../release/types";

export type ViewName = "auth" | "scanning" | "update" | "launch" | "error";

export type StartupPhase =
  | "verifying_token"
  | "checking_environment"
  | "checking_launcher_version"
  | "checking_engine_version"
  | "done";

// Applying a staged engine from the launch view: under way, or failed and
// waiting for the user's retry.
export type LaunchApplyStatus = "idle" | "applying" | "failed";

// What the flow needs from the application shell that shows its results.
export interface FlowHost {
  setView(view: ViewName): void;
  setUser(user: UserRecord | null): void;
  setNativeState(state: NativeState): void;
  setResolvedUpdate(update: ResolvedUpdate | null): void;
  setFlowError(error: FlowError | null): void;
  setStartupPhase(phase: StartupPhase): void;
  getUser(): UserRecord | null;
  getNativeState(): NativeState;
  getResolvedUpdate(): ResolvedUpdate | null;
  // Hosts that show the launch view's apply step implement this.
  setLaunchApply?(status: LaunchApplyStatus): void;
  t: Translate;
  alert(text: string): void;
}

// Release checks as the flow uses them (the "updateManager" of the flow).
export interface ReleaseChecker {
  checkLauncher(env: ReleaseEnv): Promise<CheckResult>;
  checkEngine(env: ReleaseEnv, forceFull?: boolean): Promise<CheckResult>;
}
