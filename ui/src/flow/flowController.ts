// The page's flow: start-up, the verification sequence that decides between
// the launch, update and error views, sign-out, and the background tasks.

import { AUTH_EXPIRED_EVENT, errorText } from "../api/apiClient";
import { AuthService, type UserRecord } from "../api/authService";
import { buildTelemetryRecord, uploadTelemetry } from "../api/telemetry";
import type { LauncherBridge } from "../bridge/launcherBridge";
import { FRESH_UPDATE_STATE, type NativeState } from "../bridge/nativeState";
import { LAUNCH_ANSWER_TIMEOUT_MS, MIN_VERIFICATION_DISPLAY_MS, POLL_INTERVAL_MS, SCAN_TIMEOUT_MS } from "../config";
import { sleep, type TimerHandle, type Timers } from "../platform/timers";
import { getNoActiveReleaseError, getUnsupportedGpuError } from "../release/flowErrors";
import { resolveGpuVariant } from "../release/gpuVariant";
import { checkEngine, checkLauncher } from "../release/releaseCheck";
import { toResolvedUpdate } from "../release/resolvedUpdate";
import type { CheckResult, FlowError } from "../release/types";
import type { FlowHost, LaunchApplyStatus, ReleaseChecker } from "./flowTypes";
import { followingView } from "./followingView";
import { FlowStore, type FlowSnapshot } from "./flowStore";
import { TaskScheduler } from "./taskScheduler";

export interface FlowDependencies {
  bridge: LauncherBridge;
  // Where the flow writes the page state. Left out, the controller keeps it
  // in its own FlowStore and offers it through subscribe/getSnapshot (what
  // the page does); tests pass a host that records.
  host?: FlowHost;
  initial?: Pick<FlowSnapshot, "lang" | "user">;
  timers: Timers;
  authService?: AuthService;
  updateManager?: ReleaseChecker;
  scheduler?: TaskScheduler;
  events?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  uploadTelemetry?: (record: Record<string, unknown>) => Promise<unknown>;
}

const defaultChecker: ReleaseChecker = {
  checkLauncher: (env) => checkLauncher(env),
  checkEngine: (env, forceFull) => checkEngine(env, forceFull),
};

export class FlowController {
  readonly authService: AuthService;
  readonly updateManager: ReleaseChecker;
  readonly scheduler: TaskScheduler;
  destroyed = false;
  authExpiredPending = false;
  // Counts the sign-outs and the views that failed to render: a check that
  // started before one must not act on what it finds, since it would show a
  // signed-out user the launch view, or replace the error view whose retry
  // the user has been offered.
  private interruptions = 0;
  private launchAnswerTimer: TimerHandle | null = null;
  private launchApplyStatus: LaunchApplyStatus = "idle";

  private readonly bridge: LauncherBridge;
  private readonly host: FlowHost;
  private readonly timers: Timers;
  private readonly events: FlowDependencies["events"];
  private readonly upload: (record: Record<string, unknown>) => Promise<unknown>;
  private unsubscribe: (() => void) | null = null;
  private readonly onAuthExpiredEvent = () => this.handleAuthExpired();

  private readonly store: FlowStore | null;

  constructor(deps: FlowDependencies) {
    this.bridge = deps.bridge;
    this.store = deps.host ? null : new FlowStore(deps.initial ?? { lang: "en", user: null });
    this.host = deps.host ?? (this.store as FlowStore);
    this.timers = deps.timers;
    this.authService = deps.authService ?? new AuthService(() => deps.timers.now());
    this.updateManager = deps.updateManager ?? defaultChecker;
    this.scheduler = deps.scheduler ?? new TaskScheduler(deps.timers);
    this.events = deps.events ?? (typeof window !== "undefined" ? window : undefined);
    this.upload = deps.uploadTelemetry ?? uploadTelemetry;
  }

  private ownStore(): FlowStore {
    if (!this.store) throw new Error("FlowController: the page state lives in the host passed in");
    return this.store;
  }

  subscribe = (listener: () => void): (() => void) => this.ownStore().subscribe(listener);

  getSnapshot = (): FlowSnapshot => this.ownStore().getSnapshot();

  setLang(lang: FlowSnapshot["lang"]): void {
    this.ownStore().setLang(lang);
  }

  init(): Promise<void> {
    this.unsubscribe = this.bridge.onState((state) => {
      this.host.setNativeState({ ...state });
      if (!state.engineRunning && this.authExpiredPending) {
        this.authExpiredPending = false;
        this.handleAuthExpired();
      }
    });
    this.events?.addEventListener(AUTH_EXPIRED_EVENT, this.onAuthExpiredEvent);
    return this.runStartupFlow();
  }

  destroy(): void {
    this.destroyed = true;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.scheduler.stopTasks();
    if (this.launchAnswerTimer !== null) this.timers.clearTimeout(this.launchAnswerTimer);
    this.events?.removeEventListener(AUTH_EXPIRED_EVENT, this.onAuthExpiredEvent);
  }

  handleAuthExpired(): void {
    if (this.bridge.lastState.engineRunning) {
      // Signing out would leave a running engine without its launcher view.
      this.authExpiredPending = true;
      return;
    }
    this.signOut();
  }

  private signOut(): void {
    this.interruptions++;
    this.authService.clearAuth();
    this.scheduler.stopTasks();
    this.host.setUser(null);
    this.host.setView("auth");
  }

  // True once the flow is torn down, or the sign-in that was current when
  // `since` was taken has ended or a view has failed to render since.
  private abandoned(since: number): boolean {
    return this.destroyed || this.interruptions !== since;
  }

  async runStartupFlow(): Promise<void> {
    this.host.setStartupPhase("verifying_token");
    const token = this.authService.getStoredToken();
    if (!token || !this.authService.isTokenValidLocally(token)) {
      this.authService.clearAuth();
      this.host.setView("auth");
      return;
    }
    const storedUser = this.authService.getStoredUser();
    if (storedUser) this.host.setUser(storedUser);
    void this.authService.verifyTokenWithServer().then((user) => {
      // Only refresh a sign-in that is still the one being checked: the user
      // may have signed out (or been signed out) meanwhile.
      if (!user || this.destroyed || this.authService.getStoredToken() !== token) return;
      this.host.setUser(user);
      this.authService.storeAuth(token, user);
    });
    this.host.setView("scanning");
    await this.runVerificationSequence();
  }

  onLoginSuccess(user: UserRecord, token: string): Promise<void> {
    this.host.setUser(user);
    this.authService.storeAuth(token, user);
    this.host.setView("scanning");
    return this.runVerificationSequence();
  }

  async runVerificationSequence(): Promise<void> {
    const since = this.interruptions;
    const gone = () => this.abandoned(since);
    // A failed apply from the launch view was about the engine staged then;
    // this check finds out afresh what is staged.
    if (this.launchApplyStatus === "failed") this.setLaunchApply("idle");
    const startedAt = this.timers.now();
    const waitMinimum = async () => {
      const left = MIN_VERIFICATION_DISPLAY_MS - (this.timers.now() - startedAt);
      if (left > 0) await sleep(this.timers, left);
      return !gone();
    };
    const fail = async (error: FlowError) => {
      this.host.setFlowError(error);
      if (await waitMinimum()) this.host.setView("error");
    };
    const t = this.host.t;

    this.host.setStartupPhase("checking_environment");
    const report = await this.bridge.waitForEnvironmentCheck(SCAN_TIMEOUT_MS);
    if (gone()) return;
    if (!report) {
      console.error("[FlowController] waitForEnvironmentCheck timed out - no response from native host");
      await fail({ reason: "NATIVE_TIMEOUT", message: t("tip.native_timeout"), isPermanent: false });
      return;
    }
    console.log(
      "[FlowController] Bridge state received:",
      JSON.stringify({
        gpuVendor: report.gpuVendor,
        gpuModel: report.gpuModel,
        gpuSmArch: report.gpuSmArch,
        engineInstalled: report.engineInstalled,
      }),
    );
    const env: NativeState = { ...report };
    this.host.setNativeState(env);

    this.host.setFlowError(null);
    this.host.setResolvedUpdate(null);
    const machineVariant = resolveGpuVariant(env.gpuVendor, env.gpuSmArch);
    const engineUsable = env.engineInstalled === true && env.engineVariant === machineVariant;

    const networkError = (error: unknown): FlowError => ({
      reason: "NETWORK",
      message: errorText(error) || t("tip.network_error"),
      isPermanent: false,
    });

    this.host.setStartupPhase("checking_launcher_version");
    let launcherResult: CheckResult | null = null;
    try {
      launcherResult = await this.updateManager.checkLauncher(env);
    } catch (error) {
      if (gone()) return;
      if (!engineUsable) return fail(networkError(error));
    }
    if (gone()) return;

    this.host.setStartupPhase("checking_engine_version");
    let engineResult: CheckResult | null = null;
    try {
      engineResult = await this.updateManager.checkEngine(env);
    } catch (error) {
      if (gone()) return;
      if (!engineUsable) return fail(networkError(error));
    }
    if (gone()) return;

    const launcherUpdate = toResolvedUpdate("launcher", launcherResult);
    const engineUpdate = toResolvedUpdate("engine", engineResult);
    this.bridge.updateState({
      launcherUpdateAvailable: launcherUpdate !== null,
      launcherTargetVersion: launcherUpdate?.version ?? "",
    });

    const next = followingView({
      launcherUpdate,
      engineUpdate,
      engineSupported: !(engineResult && engineResult.supported === false),
      engineUsable,
    });
    if (next.view === "error") {
      return fail(next.error === "unsupported_gpu" ? getUnsupportedGpuError(engineResult, env, t) : getNoActiveReleaseError(engineResult, env));
    }
    this.host.setResolvedUpdate(next.update);
    this.host.setStartupPhase("done");
    if (!(await waitMinimum())) return;
    if (next.view === "update") {
      this.navigateToUpdate();
      return;
    }
    this.host.setView("launch");
    this.startBackgroundTasks(env);
  }

  navigateToUpdate(): void {
    this.scheduler.stopTasks();
    this.bridge.updateState({ ...FRESH_UPDATE_STATE });
    this.host.setView("update");
  }

  onRetry(): Promise<void> {
    this.host.setFlowError(null);
    this.host.setResolvedUpdate(null);
    this.host.setView("scanning");
    return this.runVerificationSequence();
  }

  // A view that failed to render: stop what the view was doing and offer the
  // error view's retry, which checks the environment again.
  onRenderError(): void {
    this.interruptions++;
    this.scheduler.stopTasks();
    this.host.setFlowError({ reason: "RENDER_FAILED", message: "tip.render_failed", isPermanent: false });
    this.host.setView("error");
  }

  onLogout(): void {
    this.signOut();
    this.bridge.send("logoutSubmit");
  }

  // The launch view is busy from the click until the host reports the engine
  // running; a second click meanwhile would start a second engine.
  onLaunchEngine(): void {
    const state = this.bridge.lastState;
    if (state.isLaunching || state.engineRunning) return;
    this.bridge.updateState({ isLaunching: true });
    this.bridge.send("launchEngine");
    if (this.launchAnswerTimer !== null) this.timers.clearTimeout(this.launchAnswerTimer);
    this.launchAnswerTimer = this.timers.setTimeout(() => {
      this.launchAnswerTimer = null;
      if (!this.destroyed && this.bridge.lastState.isLaunching && !this.bridge.lastState.engineRunning) {
        this.bridge.updateState({ isLaunching: false });
      }
    }, LAUNCH_ANSWER_TIMEOUT_MS);
  }

  get launchApply(): LaunchApplyStatus {
    return this.launchApplyStatus;
  }

  private setLaunchApply(status: LaunchApplyStatus): void {
    this.launchApplyStatus = status;
    this.host.setLaunchApply?.(status);
  }

  // Applying a staged engine from the launch view's banner. The host answers
  // "applyEngineUpdate" with one message: success brings a new engine, so the
  // environment is checked again (which also restarts the background tasks);
  // a failure stays on the launch view with a retry and the tasks resume.
  applyFromLaunchView(): void {
    if (this.launchApplyStatus === "applying") return;
    const staged = this.host.getResolvedUpdate()?.componentType === "engine" || Boolean(this.bridge.lastState.stagingReady);
    if (this.bridge.lastState.engineRunning || !staged) {
      this.onApplyUpdate();
      return;
    }
    const since = this.interruptions;
    const report = this.bridge.lastState;
    this.setLaunchApply("applying");
    // The failure of an earlier attempt must not be read as this one's answer.
    this.bridge.updateState({ updateProgress: 0, updateError: "" });
    let unsubscribe: () => void = () => {};
    let first = true;
    unsubscribe = this.bridge.onState((state) => {
      if (first) {
        first = false;
        return;
      }
      const failed = Number(state.updateProgress) === -1 || Boolean(state.updateError);
      const succeeded = state.updateState === "complete" && !state.stagingReady;
      if (!failed && !succeeded) return;
      unsubscribe();
      if (this.abandoned(since)) {
        this.setLaunchApply("idle");
        return;
      }
      if (failed) {
        this.setLaunchApply("failed");
        this.startBackgroundTasks(report);
        return;
      }
      this.setLaunchApply("idle");
      void this.onRetry();
    });
    this.onApplyUpdate();
  }

  onApplyUpdate(): void {
    this.scheduler.stopTasks();
    if (this.bridge.lastState.engineRunning) {
      this.host.alert(this.host.t("tip.stop_engine_to_update"));
      return;
    }
    if (this.host.getResolvedUpdate()?.componentType === "engine" || this.bridge.lastState.stagingReady) {
      this.bridge.send("applyEngineUpdate");
    }
  }

  // A delta package that failed validation: choose the same release again
  // as a full package, without showing an error in between.
  async triggerDeltaFallback(): Promise<void> {
    const since = this.interruptions;
    this.host.setStartupPhase("checking_engine_version");
    this.host.setView("scanning");
    this.host.setResolvedUpdate(null);
    this.bridge.updateState({ ...FRESH_UPDATE_STATE });
    const t = this.host.t;
    try {
      const result = await this.updateManager.checkEngine(this.bridge.lastState, true);
      if (this.abandoned(since)) return;
      const update = toResolvedUpdate("engine", result);
      if (!update) {
        this.host.setFlowError({ reason: "NO_ACTIVE_RELEASE", message: "Failed to resolve fallback update package.", isPermanent: false });
        this.host.setView("error");
        return;
      }
      this.host.setResolvedUpdate({ ...update, isDelta: false });
      this.host.setStartupPhase("done");
      this.host.setView("update");
    } catch (error) {
      if (this.abandoned(since)) return;
      this.host.setFlowError({ reason: "NETWORK", message: errorText(error) || t("tip.network_error"), isPermanent: false });
      this.host.setView("error");
    }
  }

  startBackgroundTasks(report: NativeState): void {
    let firstRun = true;
    this.scheduler.startTasks({
      checkCallback: async () => {
        if (this.destroyed) return true;
        const env = firstRun ? report : this.bridge.lastState;
        firstRun = false;
        return this.backgroundCheck(env);
      },
      telemetryCallback: async () => {
        if (this.destroyed) return true;
        try {
          await this.upload(buildTelemetryRecord(this.bridge.lastState, this.timers.now()));
          return true;
        } catch (error) {
          console.error("[Telemetry] Upload failed:", error);
          return false;
        }
      },
      pollIntervalMs: POLL_INTERVAL_MS,
    });
  }

  private async backgroundCheck(env: NativeState): Promise<boolean> {
    if (env.stagingReady) return true;
    const generation = this.scheduler.currentGeneration;
    const since = this.interruptions;
    const stale = () => this.abandoned(since) || this.scheduler.currentGeneration !== generation;
    // The launch view is only reached with a usable engine, and a machine the
    // engine does not support would not have reached it.
    const findings = { engineSupported: true, engineUsable: true };
    try {
      const launcherUpdate = toResolvedUpdate("launcher", await this.updateManager.checkLauncher(env));
      if (stale()) return true;
      let next = followingView({ ...findings, launcherUpdate, engineUpdate: null });
      if (next.view === "launch") {
        const engineUpdate = toResolvedUpdate("engine", await this.updateManager.checkEngine(env));
        if (stale()) return true;
        next = followingView({ ...findings, launcherUpdate, engineUpdate });
      }
      // Raised only with the update it opens: a failed engine half leaves
      // the banner and the resolved update as they were.
      this.bridge.updateState({
        launcherUpdateAvailable: launcherUpdate !== null,
        launcherTargetVersion: launcherUpdate?.version ?? "",
      });
      if (next.view === "update") {
        this.host.setResolvedUpdate(next.update);
        this.navigateToUpdate();
      } else if (next.view === "launch") {
        if (next.update) this.host.setResolvedUpdate(next.update);
        else if (this.host.getResolvedUpdate()) this.host.setResolvedUpdate(null);
      }
      return true;
    } catch (error) {
      console.error("[BackgroundCheck] Failed:", error);
      return false;
    }
  }
}
