import { describe, expect, it } from "vitest";
import { validToken, type Harness } from "../testing/flowHarness";
import { serveInstalledAsNewest, serveTelemetry, useFlowSuite } from "../testing/flowSuite";
import { Gate } from "../testing/gate";
import { LoopbackServer } from "../testing/loopbackServer";

// A rejection that answers a request made with an earlier sign-in's token
// says nothing about the sign-in that is current when it arrives.

const server = new LoopbackServer();
let h: Harness;
let gate: Gate;

useFlowSuite(server, {
  setUp: () => {
    gate = new Gate();
    serveTelemetry(server);
    serveInstalledAsNewest(server);
  },
  harnessMade: (made) => (h = made),
  beforeTeardown: () => gate.open(),
});

describe("a late rejection of an earlier sign-in", () => {
  it("leaves the sign-in made after it alone", async () => {
    const oldToken = validToken(h.timers);
    h.store.setItem("launcher_token", oldToken);
    h.store.setItem("launcher_user", JSON.stringify({ id: 1 }));
    server.on("GET", "/api/v1/auth/verify", gate.reply({ status: 401, body: { error: "error.token_invalid" } }));
    void h.flow.init();
    await h.timers.until(() => gate.arrivals > 0);
    await h.timers.advance(1000);
    await h.timers.until(() => h.host.view === "launch");

    // The user signs out and in again while the first token check still waits.
    h.flow.onLogout();
    const newToken = `${oldToken}x`;
    const signedIn = h.flow.onLoginSuccess({ id: 2 }, newToken);
    await h.timers.advance(1000);
    await signedIn;
    expect(h.host.view).toBe("launch");

    gate.open();
    await h.timers.settle();
    await h.timers.advance(1000);

    expect(h.store.getItem("launcher_token")).toBe(newToken);
    expect(h.host.view).toBe("launch");
    expect(h.host.user).toEqual({ id: 2 });
  });
});
