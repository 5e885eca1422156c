// Wires the real flow controller, bridge and API client to a loopback
// service, a stand-in webview channel and a hand-driven clock. The host side
// records what the shell would show.

import { setApiContextForTesting } from "../api/apiClient";
import { LauncherBridge } from "../bridge/launcherBridge";
import type { NativeState } from "../bridge/nativeState";
import { FlowController } from "../flow/flowController";
import type { FlowHost, StartupPhase, ViewName } from "../flow/flowTypes";
import { translatorFor } from "../i18n/language";
import { MemoryStore } from "../platform/storage";
import { checkEngine, checkLauncher, type ReleaseSource } from "../release/releaseCheck";
import type { FlowError, ResolvedUpdate, ReleaseRecord } from "../release/types";
import { FakeWebView } from "./fakeWebView";
import type { LoopbackServer } from "./loopbackServer";
import { ManualTimers } from "./manualTimers";

export class RecordingHost implements FlowHost {
  views: ViewName[] = [];
  phases: StartupPhase[] = [];
  alerts: string[] = [];
  user: Record<string, unknown> | null = null;
  nativeState = {} as NativeState;
  resolvedUpdate: ResolvedUpdate | null = null;
  flowError: FlowError | null = null;
  lang = "en";

  get view(): ViewName | undefined {
    return this.views.at(-1);
  }
  setView = (view: ViewName) => void this.views.push(view);
  setUser = (user: Record<string, unknown> | null) => void (this.user = user);
  setNativeState = (state: NativeState) => void (this.nativeState = state);
  setResolvedUpdate = (update: ResolvedUpdate | null) => void (this.resolvedUpdate = update);
  setFlowError = (error: FlowError | null) => void (this.flowError = error);
  setStartupPhase = (phase: StartupPhase) => void this.phases.push(phase);
  getUser = () => this.user;
  getNativeState = () => this.nativeState;
  getResolvedUpdate = () => this.resolvedUpdate;
  t = (key: string) => translatorFor(this.lang)(key);
  alert = (text: string) => void this.alerts.push(text);
}

export interface Harness {
  timers: ManualTimers;
  webview: FakeWebView;
  bridge: LauncherBridge;
  host: RecordingHost;
  store: MemoryStore;
  flow: FlowController;
  events: EventTarget;
  // Answers "startEnvironmentCheck" with this report (none: stay silent).
  report: Partial<NativeState> | null;
}

export const NVIDIA_REPORT: Partial<NativeState> = {
  gpuVendor: "NVIDIA",
  gpuModel: "NVIDIA GeForce RTX 3080",
  gpuSmArch: 86,
  deviceFingerprint: "a".repeat(64),
  osVersion: "Debian 12",
  engineInstalled: true,
  engineVariant: "trt10",
  stagingReady: false,
  currentVersion: "1.1.0",
  launcherVersion: "0.1.0",
};

export function createHarness(server: LoopbackServer): Harness {
  const timers = new ManualTimers();
  const webview = new FakeWebView();
  const bridge = new LauncherBridge({ hostWindow: webview.hostWindow(), timers, log: () => {} });
  const host = new RecordingHost();
  const store = new MemoryStore();
  const events = new EventTarget();
  setApiContextForTesting({
    baseUrl: `${server.origin}/api/v1`,
    fetch: (i, init) => fetch(i, init),
    store: () => store,
    notifyAuthExpired: () => events.dispatchEvent(new Event("launcher-auth-expired")),
    timers,
  });
  const source: ReleaseSource = { fetch: (i, init) => fetch(i, init), now: timers.now, cdnBaseUrl: server.origin, timers };
  const flow = new FlowController({
    bridge,
    host,
    timers,
    events,
    updateManager: {
      checkLauncher: (env) => checkLauncher(env, source),
      checkEngine: (env, forceFull) => checkEngine(env, forceFull, source),
    },
  });
  const harness: Harness = { timers, webview, bridge, host, store, flow, events, report: { ...NVIDIA_REPORT } };
  webview.onPost = (text) => {
    const cmd = (JSON.parse(text) as { cmd: string }).cmd;
    if (cmd === "startEnvironmentCheck" && harness.report) {
      const report = harness.report;
      queueMicrotask(() => webview.deliver(JSON.stringify(report)));
    }
  };
  return harness;
}

export function release(overrides: Partial<ReleaseRecord>): ReleaseRecord {
  return {
    id: 100,
    version: "1.2.0",
    gpuVariant: "trt10",
    status: "active",
    publishedAt: "2026-01-01T00:00:00Z",
    checksumSha256: "f".repeat(64),
    sizeBytes: 52428800,
    uncompressedSizeBytes: 104857600,
    isMandatory: false,
    changelog: "notes",
    ...overrides,
  };
}

export function validToken(timers: ManualTimers): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");
  return `${part({ alg: "HS256" })}.${part({ exp: Math.floor(timers.now() / 1000) + 3600 })}.sig`;
}
