// Stand-in for window.chrome.webview (the platform seam between page and
// host): records what the page posts and delivers host messages to it.

import type { BridgeHostWindow, WebViewChannel } from "../bridge/launcherBridge";

export class FakeWebView implements WebViewChannel {
  readonly posted: string[] = [];
  private listeners: Array<(event: { data: unknown }) => void> = [];
  onPost: ((message: string) => void) | null = null;

  postMessage(message: string): void {
    this.posted.push(message);
    this.onPost?.(message);
  }

  addEventListener(_type: "message", listener: (event: { data: unknown }) => void): void {
    this.listeners.push(listener);
  }

  deliver(data: unknown): void {
    for (const listener of this.listeners) listener({ data });
  }

  commands(): string[] {
    return this.posted.map((text) => (JSON.parse(text) as { cmd: string }).cmd);
  }

  hostWindow(): BridgeHostWindow {
    return { chrome: { webview: this } };
  }
}
