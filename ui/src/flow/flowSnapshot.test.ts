import { afterEach, describe, expect, it, vi } from "vitest";
import { setApiContextForTesting } from "../api/apiClient";
import { LauncherBridge } from "../bridge/launcherBridge";
import { MemoryStore } from "../platform/storage";
import { FakeWebView } from "../testing/fakeWebView";
import { validToken } from "../testing/flowHarness";
import { ManualTimers } from "../testing/manualTimers";
import { FlowController } from "./flowController";

afterEach(() => setApiContextForTesting(null));

describe("the flow's own page state", () => {
  it("is one snapshot that changes, and is announced, only when the flow changes it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const timers = new ManualTimers();
    const store = new MemoryStore();
    // Nothing listens on port 9: requests fail at once, which this test does not look at.
    setApiContextForTesting({ baseUrl: "http://127.0.0.1:9/api/v1", fetch: (i, init) => fetch(i, init), store: () => store, notifyAuthExpired: () => {}, timers });
    const bridge = new LauncherBridge({ hostWindow: new FakeWebView().hostWindow(), timers, log: () => {} });
    const flow = new FlowController({ bridge, timers, events: new EventTarget(), initial: { lang: "zh", user: null } });

    const first = flow.getSnapshot();
    expect(first).toMatchObject({ lang: "zh", currentView: "auth", startupPhase: "verifying_token", launchApply: "idle" });
    expect(flow.getSnapshot()).toBe(first);

    const seen: string[] = [];
    const unsubscribe = flow.subscribe(() => seen.push(flow.getSnapshot().currentView));
    store.setItem("launcher_token", validToken(timers));
    void flow.init();
    await timers.advance(0);
    expect(flow.getSnapshot().currentView).toBe("scanning");
    expect(seen).toContain("scanning");
    expect(first.currentView).toBe("auth");

    flow.setLang("en");
    expect(flow.getSnapshot().lang).toBe("en");
    unsubscribe();
    flow.onLogout();
    expect(flow.getSnapshot().currentView).toBe("auth");
    expect(seen.at(-1)).not.toBe("auth");
    flow.destroy();
  });
});
