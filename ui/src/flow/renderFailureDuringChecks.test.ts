import { describe, expect, it } from "vitest";
import { NVIDIA_REPORT, validToken, type Harness } from "../testing/flowHarness";
import { serveSignedInUpToDate, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";

// A view that fails to render while the verification sequence still runs:
// the error view with its retry stays until the user asks for the retry.

const server = new LoopbackServer();
let h: Harness;

useFlowSuite(server, {
  setUp: serveSignedInUpToDate,
  harnessMade: (made) => (h = made),
});

describe("a render failure during the checks", () => {
  it("is not replaced by the view the running sequence decides on", async () => {
    h.store.setItem("launcher_token", validToken(h.timers));
    h.report = null; // the host has not answered the scan yet
    void h.flow.init();
    await h.timers.until(() => h.host.view === "scanning");

    h.flow.onRenderError();
    expect(h.host.view).toBe("error");
    h.webview.deliver(JSON.stringify(NVIDIA_REPORT));
    await h.timers.settle();
    await h.timers.advance(1000);
    await h.timers.settle();

    expect(h.host.view).toBe("error");
    expect(h.host.flowError).toMatchObject({ reason: "RENDER_FAILED" });
    expect(server.requestsTo("/api/v1/telemetry/upload")).toEqual([]);

  });
});
