// One pass of the update view over one resolved update: from confirmation
// through the download link, the host's progress messages and the apply step
// to the next verification sequence. Kept free of React so its rules can be
// tested against the real bridge.

import { errorText } from "../api/apiClient";
import { requestDownloadUrl, reportDownload, type DownloadUrlResponse } from "../api/downloads";
import type { LauncherBridge } from "../bridge/launcherBridge";
import { FRESH_UPDATE_STATE, type NativeState } from "../bridge/nativeState";
import type { TimerHandle, Timers } from "../platform/timers";
import type { ResolvedUpdate } from "../release/types";
import { isApplyFailure, needsFullPackage } from "./failureText";

export type UpdateScreen = "confirm" | "downloading" | "extracting" | "applying" | "complete" | "error";

// What the error screen shows: the host's updateError (turned into text by
// updateFailureText) or the text of a failed download-link request.
export type UpdateFailure = { source: "host"; updateError: string } | { source: "request"; text: string };

export interface UpdateSnapshot {
  screen: UpdateScreen;
  failure: UpdateFailure | null;
}

export interface UpdateFlowActions {
  triggerDeltaFallback(): void;
  onApplyUpdate(): void;
  onRetry(): void;
}

export interface UpdateServer {
  requestDownloadUrl(versionId: string | number, checksumSha256: string, fingerprint: string | undefined, isDelta: boolean): Promise<DownloadUrlResponse>;
  reportDownload(versionId: string | number, fingerprint: string | undefined, result: "success" | "failed"): Promise<void>;
}

export const defaultUpdateServer: UpdateServer = { requestDownloadUrl, reportDownload };

export const DOWNLOAD_LINK_FAILURE = "Failed to retrieve download link.";
const FOLLOW_UP_DELAY_MS = 1000;

type Inputs = Pick<NativeState, "updateProgress" | "updateState" | "updateError" | "stagingReady">;

export class UpdateSession {
  private snapshot: UpdateSnapshot = { screen: "confirm", failure: null };
  private listeners = new Set<() => void>();
  private started = false;
  private completionHandled = false;
  private successReported = false;
  // Set while this view waits for the reply to "applyEngineUpdate".
  private applyPending = false;
  private fallbackTriggered = false;
  private disposed = false;
  private lastInputs: Inputs | null = null;
  private timersPending = new Set<TimerHandle>();

  constructor(
    private readonly update: ResolvedUpdate,
    private readonly bridge: LauncherBridge,
    private readonly flow: UpdateFlowActions,
    private readonly timers: Timers,
    private readonly server: UpdateServer = defaultUpdateServer,
  ) {}

  getSnapshot = (): UpdateSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // An engine update on a machine without an engine needs no confirmation.
  start(): void {
    if (this.update.componentType === "engine" && this.bridge.lastState.engineInstalled === false) {
      void this.startDownload();
    }
  }

  dispose(): void {
    this.disposed = true;
    for (const handle of this.timersPending) this.timers.clearTimeout(handle);
    this.timersPending.clear();
    this.listeners.clear();
  }

  async startDownload(): Promise<void> {
    if (this.started) return;
    await this.requestAndSend();
  }

  async retryDownload(): Promise<void> {
    this.bridge.updateState({ ...FRESH_UPDATE_STATE });
    await this.requestAndSend();
  }

  retryApply(): void {
    this.applyPending = true;
    this.setSnapshot({ screen: "applying", failure: null });
    this.bridge.updateState({ updateProgress: 95, updateError: "", updateState: "extracting", stagingReady: true });
    this.later(() => this.bridge.send("applyEngineUpdate"));
  }

  private async requestAndSend(): Promise<void> {
    this.started = true;
    this.applyPending = false;
    this.setSnapshot({ screen: "downloading", failure: null });
    const update = this.update;
    const fingerprint = this.bridge.lastState.deviceFingerprint;
    try {
      const response = await this.server.requestDownloadUrl(update.versionId, update.checksumSha256, fingerprint, update.isDelta);
      if (this.disposed) return;
      // Without an address the host would refuse the command silently and
      // the view would wait forever: treat it as a failed request.
      if (!response || typeof response.downloadUrl !== "string" || !response.downloadUrl) throw new Error(DOWNLOAD_LINK_FAILURE);
      if (update.componentType === "launcher") {
        this.bridge.send("startLauncherUpdate", {
          downloadUrl: response.downloadUrl,
          version: update.version,
          uncompressedSizeBytes: update.uncompressedSizeBytes || 0,
          checksumSha256: update.checksumSha256 || "",
        });
      } else {
        this.bridge.send("startUpdate", {
          downloadUrl: response.downloadUrl,
          version: update.version,
          uncompressedSizeBytes: update.uncompressedSizeBytes,
          checksumSha256: update.checksumSha256,
          isDelta: update.isDelta,
          gpuVariant: update.gpuVariant,
        });
      }
    } catch (error) {
      if (this.disposed) return;
      this.started = false;
      this.setSnapshot({ screen: "error", failure: { source: "request", text: errorText(error) || DOWNLOAD_LINK_FAILURE } });
    }
  }

  // Called with every native state; acts when one of the update members changed.
  handleState(state: NativeState): void {
    if (this.disposed) return;
    const inputs: Inputs = {
      updateProgress: state.updateProgress,
      updateState: state.updateState,
      updateError: state.updateError,
      stagingReady: state.stagingReady,
    };
    const last = this.lastInputs;
    this.lastInputs = inputs;
    if (
      last &&
      last.updateProgress === inputs.updateProgress &&
      last.updateState === inputs.updateState &&
      last.updateError === inputs.updateError &&
      last.stagingReady === inputs.stagingReady
    ) {
      return;
    }
    this.evaluate(state);
  }

  private evaluate(state: NativeState): void {
    if (this.snapshot.screen === "confirm") return;
    const progress = Number(state.updateProgress ?? 0);
    const updateError = typeof state.updateError === "string" ? state.updateError : "";

    if (progress === -1 || updateError !== "") {
      this.onFailure(updateError);
      return;
    }
    if (state.updateState === "extracting") {
      if (!this.applyPending) this.setScreen("extracting");
      return;
    }
    if (state.updateState === "staging_ready" || state.updateState === "complete" || progress >= 100) {
      this.onFinished(state);
      return;
    }
    if (!this.applyPending) this.setScreen("downloading");
  }

  private onFailure(updateError: string): void {
    if (needsFullPackage(updateError, this.update.isDelta)) {
      this.started = false;
      this.completionHandled = false;
      if (!this.fallbackTriggered) {
        this.fallbackTriggered = true;
        this.flow.triggerDeltaFallback();
      }
      return;
    }
    if (this.snapshot.screen === "error") return; // already shown and reported
    const applyFailed = isApplyFailure(updateError);
    if (this.update.versionId !== undefined && this.update.versionId !== "" && !applyFailed) {
      void this.server.reportDownload(this.update.versionId, this.bridge.lastState.deviceFingerprint, "failed");
    }
    this.applyPending = false;
    this.started = false;
    this.setSnapshot({ screen: "error", failure: { source: "host", updateError } });
  }

  private onFinished(state: NativeState): void {
    const fingerprint = this.bridge.lastState.deviceFingerprint;
    if (this.update.componentType === "launcher") {
      this.setScreen("applying");
      if (!this.successReported) {
        this.successReported = true;
        void this.server.reportDownload(this.update.versionId, fingerprint, "success");
      }
      return;
    }
    if (this.completionHandled) {
      // The host's answer to an apply requested by this view.
      if (this.applyPending && !state.stagingReady) {
        this.applyPending = false;
        this.setScreen("complete");
        this.later(() => this.flow.onRetry());
      }
      return;
    }
    this.completionHandled = true;
    void this.server.reportDownload(this.update.versionId, fingerprint, "success");
    if (state.stagingReady || state.updateState === "staging_ready") {
      if (this.bridge.lastState.engineRunning) {
        this.flow.onRetry();
        return;
      }
      this.applyPending = true;
      this.setScreen("applying");
      this.later(() => this.flow.onApplyUpdate());
      return;
    }
    this.setScreen("complete");
    this.later(() => this.flow.onRetry());
  }

  private later(action: () => void): void {
    const handle = this.timers.setTimeout(() => {
      this.timersPending.delete(handle);
      if (!this.disposed) action();
    }, FOLLOW_UP_DELAY_MS);
    this.timersPending.add(handle);
  }

  private setScreen(screen: UpdateScreen): void {
    if (this.snapshot.screen === screen && this.snapshot.failure === null) return;
    this.setSnapshot({ screen, failure: screen === "error" ? this.snapshot.failure : null });
  }

  private setSnapshot(next: UpdateSnapshot): void {
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener();
  }
}
