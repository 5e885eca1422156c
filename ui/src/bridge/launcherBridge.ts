// The page's side of the host bridge: string commands out over
// window.chrome.webview, JSON state messages in. Without the host object the
// bridge runs in dev mode: it logs what it would send and hands the command to
// a stand-in for the host when one is attached (the development server
// attaches devHost.ts at start-up; the built page carries none).

import { pageTimers, type Timers } from "../platform/timers";
import type { CommandFieldsArg, CommandName } from "./hostCommands";
import { initialNativeState, type NativeState } from "./nativeState";

export interface WebViewChannel {
  postMessage(message: string): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

export interface BridgeHostWindow {
  chrome?: { webview?: WebViewChannel };
  onLauncherState?: (data: unknown) => void;
}

export interface BridgeOptions {
  hostWindow?: BridgeHostWindow;
  timers?: Timers;
  random?: () => number;
  log?: (...args: unknown[]) => void;
}

export type StateListener = (state: NativeState) => void;
export type DevHostStandIn = (bridge: LauncherBridge, cmd: CommandName) => void;

export class LauncherBridge {
  private state: NativeState = initialNativeState();
  private listeners: StateListener[] = [];
  private readonly hostWindow: BridgeHostWindow;
  private devHost: DevHostStandIn | null = null;
  readonly timers: Timers;
  readonly random: () => number;
  readonly log: (...args: unknown[]) => void;

  constructor(options: BridgeOptions = {}) {
    this.hostWindow = options.hostWindow ?? (globalThis as unknown as BridgeHostWindow);
    this.timers = options.timers ?? pageTimers;
    this.random = options.random ?? Math.random;
    this.log = options.log ?? ((...args) => console.log(...args));
    this.hostWindow.onLauncherState = (data) => this.receive(data);
    const webview = this.hostWindow.chrome?.webview;
    if (webview) {
      webview.addEventListener("message", (event) => this.hostWindow.onLauncherState?.(event.data));
    }
  }

  get lastState(): NativeState {
    return this.state;
  }

  get isDevMode(): boolean {
    return !this.hostWindow.chrome?.webview;
  }

  private receive(data: unknown): void {
    let message: unknown = data;
    if (typeof data === "string") {
      try {
        message = JSON.parse(data);
      } catch (error) {
        console.error("Failed to parse launcher state:", error);
        message = {};
      }
    }
    // A host message that is not an object carries no members to merge.
    const members = message !== null && typeof message === "object" && !Array.isArray(message) ? message : {};
    this.merge(members as Partial<NativeState>);
  }

  private merge(partial: Partial<NativeState>): void {
    this.state = { ...this.state, ...partial };
    // A copy of the list: a listener may unsubscribe while being called.
    for (const listener of [...this.listeners]) listener(this.state);
  }

  send<C extends CommandName>(cmd: C, ...[fields]: CommandFieldsArg<C>): void {
    const text = JSON.stringify({ cmd, ...(fields ?? {}) });
    const webview = this.hostWindow.chrome?.webview;
    if (webview) {
      webview.postMessage(text);
      return;
    }
    this.log("[LauncherBridge] (dev mode) send:", text);
    this.devHost?.(this, cmd);
  }

  // Dev mode only: who answers the commands in place of the host.
  attachDevHost(standIn: DevHostStandIn): void {
    this.devHost = standIn;
  }

  onState(listener: StateListener): () => void {
    this.listeners.push(listener);
    listener(this.state);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== listener);
    };
  }

  updateState(partial: Partial<NativeState>): void {
    this.merge(partial);
  }

  // Resolves with the state of the first notification after the request,
  // whatever it carries, or with null when the host stays silent.
  waitForEnvironmentCheck(timeoutMs = 3000): Promise<NativeState | null> {
    return new Promise((resolve) => {
      let settled = false;
      let skippedImmediate = false;
      let unsubscribe: () => void = () => {};
      const finish = (result: NativeState | null) => {
        if (settled) return;
        settled = true;
        this.timers.clearTimeout(timer);
        unsubscribe();
        resolve(result);
      };
      const timer = this.timers.setTimeout(() => finish(null), timeoutMs);
      unsubscribe = this.onState((state) => {
        if (!skippedImmediate) {
          skippedImmediate = true;
          return;
        }
        finish(state);
      });
      this.send("startEnvironmentCheck");
    });
  }
}
