import { describe, expect, it } from "vitest";
import { release, validToken, type Harness } from "../testing/flowHarness";
import { serveTelemetry, useFlowSuite } from "../testing/flowSuite";
import { Gate } from "../testing/gate";
import { LoopbackServer } from "../testing/loopbackServer";

// A sign-out that lands while the verification sequence or the background
// check is waiting on the network: whatever those checks find afterwards
// belongs to a sign-in that no longer exists.

const server = new LoopbackServer();
let h: Harness;
let gate: Gate;

useFlowSuite(server, {
  setUp: () => {
    gate = new Gate();
    serveTelemetry(server);
  },
  harnessMade: (made) => (h = made),
  beforeTeardown: () => gate.open(),
});

function signIn(): void {
  h.store.setItem("launcher_token", validToken(h.timers));
  h.store.setItem("launcher_user", JSON.stringify({ id: 1 }));
}

describe("a sign-out during the checks", () => {
  it.each([
    ["the server rejects the stored token", "revoked"],
    ["the user signs out", "logout"],
  ])("wins over the verification sequence when %s", async (_name, how) => {
    server.on("GET", "/releases/version.json", gate.reply({ body: [release({ version: "1.1.0" })] }));
    if (how === "revoked") {
      server.on("GET", "/api/v1/auth/verify", { status: 401, body: { error: "error.token_invalid" } });
    } else {
      server.on("GET", "/api/v1/auth/verify", { body: { success: true, user: { id: 1 } } });
    }
    signIn();
    void h.flow.init();
    await h.timers.until(() => gate.arrivals > 0);
    if (how === "logout") h.flow.onLogout();
    await h.timers.until(() => h.host.view === "auth");

    gate.open();
    await h.timers.advance(1000);
    await h.timers.advance(60_000);

    expect(h.host.view).toBe("auth");
    expect(h.host.user).toBeNull();
    expect(server.requestsTo("/api/v1/telemetry/upload")).toEqual([]);
    expect(h.timers.pendingCount).toBe(0);
  });

  it("wins over a background check that finds a mandatory update", async () => {
    server.on("GET", "/api/v1/auth/verify", { body: { success: true, user: { id: 1 } } });
    server.on("GET", "/releases/version.json", { body: [release({ version: "1.1.0" })] });
    signIn();
    void h.flow.init();
    await h.timers.advance(1000);
    await h.timers.until(() => h.host.view === "launch");
    await h.timers.until(() => server.requestsTo("/api/v1/telemetry/upload").length === 1);

    server.on("GET", "/releases/version.json", gate.reply({ body: [release({ version: "2.0.0", isMandatory: true })] }));
    await h.timers.advance(3_600_000);
    await h.timers.until(() => gate.arrivals > 0);
    h.flow.onLogout();
    gate.open();
    await h.timers.settle();
    await h.timers.advance(3_600_000);

    expect(h.host.views.at(-1)).toBe("auth");
    expect(h.host.views).not.toContain("update");
    expect(h.host.resolvedUpdate).toBeNull();
  });
});
