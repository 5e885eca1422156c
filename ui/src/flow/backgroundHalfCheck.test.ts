import { describe, expect, it } from "vitest";
import { release, validToken, type Harness } from "../testing/flowHarness";
import { serveSignedInUpToDate, useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";

// The launch view's hourly check reads the release list twice (launcher,
// then engine). When the second read fails, the banner the first one would
// raise must still lead somewhere: the launch view offers the launcher update
// only together with the update it opens.

const server = new LoopbackServer();
let h: Harness;

useFlowSuite(server, {
  setUp: serveSignedInUpToDate,
  harnessMade: (made) => (h = made),
});

describe("the background check when the engine half fails", () => {
  it("does not offer a launcher update it has not resolved", async () => {
    h.store.setItem("launcher_token", validToken(h.timers));
    void h.flow.init();
    await h.timers.advance(1000);
    await h.timers.until(() => h.host.view === "launch");
    expect(h.host.resolvedUpdate).toBeNull();
    const before = server.requestsTo("/releases/version.json").length;

    let reads = 0;
    server.on("GET", "/releases/version.json", () =>
      ++reads === 1
        ? { body: [release({ version: "1.1.0" }), release({ id: 9, gpuVariant: "launcher", version: "0.2.0" })] }
        : { status: 503, body: {} },
    );
    await h.timers.advance(3_600_000);
    await h.timers.until(() => server.requestsTo("/releases/version.json").length >= before + 2);
    await h.timers.settle();

    expect(h.host.view).toBe("launch");
    // The banner's button opens the update view with the resolved update.
    if (h.bridge.lastState.launcherUpdateAvailable) {
      expect(h.host.resolvedUpdate).toMatchObject({ componentType: "launcher", version: "0.2.0" });
    }
  });
});
