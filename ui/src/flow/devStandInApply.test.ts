import { describe, expect, it, vi } from "vitest";
import { imitateHost } from "../bridge/devHost";
import { LauncherBridge } from "../bridge/launcherBridge";
import { RecordingHost } from "../testing/flowHarness";
import { ManualTimers } from "../testing/manualTimers";
import { FlowController } from "./flowController";

// The development server's stand-in for the host answers an apply the way
// the launch view waits for, so the view can be exercised without a host.
describe("applying from the launch view against the development stand-in", () => {
  it("ends the apply and checks the environment again", () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const timers = new ManualTimers();
    const bridge = new LauncherBridge({ hostWindow: {}, timers, log: () => {} });
    bridge.attachDevHost(imitateHost);
    const host = new RecordingHost();
    const flow = new FlowController({ bridge, host, timers, events: new EventTarget(), uploadTelemetry: async () => ({}) });
    bridge.updateState({ stagingReady: true });

    flow.applyFromLaunchView();

    expect(bridge.lastState.stagingReady).toBe(false);
    expect(flow.launchApply).toBe("idle");
    expect(host.view).toBe("scanning");
    flow.destroy();
  });
});
