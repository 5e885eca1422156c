import { describe, expect, it } from "vitest";
import type { ResolvedUpdate } from "../release/types";
import { validToken, type Harness } from "../testing/flowHarness";
import { serveSignIn, serveTelemetry, useFlowSuite } from "../testing/flowSuite";
import { Gate } from "../testing/gate";
import { LoopbackServer } from "../testing/loopbackServer";
import { UpdateSession } from "../update/updateSession";
import { apiRequest } from "./apiClient";
import { REQUEST_TIMEOUT_MS, REQUEST_TIMEOUT_TEXT } from "./timedRequest";

// A server that accepts a request and never answers must not hold the page:
// every request gives up after REQUEST_TIMEOUT_MS and fails like a network
// failure.

const server = new LoopbackServer();
let h: Harness;
let hang: Gate;

useFlowSuite(server, {
  setUp: () => {
    hang = new Gate();
    serveSignIn(server);
    serveTelemetry(server);
  },
  harnessMade: (made) => (h = made),
  beforeTeardown: () => hang.open(),
});

function settled<T>(promise: Promise<T>): { state: () => "pending" | "resolved" | "rejected"; error: () => unknown } {
  let state: "pending" | "resolved" | "rejected" = "pending";
  let error: unknown;
  promise.then(
    () => (state = "resolved"),
    (e: unknown) => {
      state = "rejected";
      error = e;
    },
  );
  return { state: () => state, error: () => error };
}

describe("request deadline", () => {
  it("an API request without an answer fails with the time-out text at the deadline, not before", async () => {
    server.on("GET", "/api/v1/slow", hang.reply({ body: {} }));
    const outcome = settled(apiRequest("/slow"));
    await h.timers.until(() => hang.arrivals === 1);
    await h.timers.advance(REQUEST_TIMEOUT_MS - 1);
    expect(outcome.state()).toBe("pending");
    await h.timers.advance(1);
    expect(outcome.state()).toBe("rejected");
    expect((outcome.error() as Error).message).toBe(REQUEST_TIMEOUT_TEXT);
  });

  it("a hanging release list ends the scan in the error view with a retry", async () => {
    server.on("GET", "/releases/version.json", hang.reply({ body: [] }));
    // No engine yet: without the release list there is nothing to launch.
    h.report = { ...h.report, engineInstalled: false };
    h.store.setItem("launcher_token", validToken(h.timers));
    void h.flow.init();
    await h.timers.until(() => hang.arrivals === 1);
    await h.timers.advance(REQUEST_TIMEOUT_MS - 1);
    expect(h.host.view).toBe("scanning");
    await h.timers.advance(1);
    await h.timers.until(() => h.host.view === "error");
    expect(h.host.flowError).toMatchObject({ reason: "NETWORK", isPermanent: false });
  });

  it("a hanging download-address request ends on the error screen, and retry asks again", async () => {
    server.on("POST", "/api/v1/version/download-url", hang.reply({ body: { downloadUrl: "http://127.0.0.1:1/p.zip" } }));
    const update: ResolvedUpdate = {
      componentType: "engine",
      versionId: 100,
      version: "1.2.0",
      sizeBytes: 1,
      uncompressedSizeBytes: 1,
      changelog: "",
      checksumSha256: "c".repeat(64),
      isMandatory: false,
      isDelta: false,
      gpuVariant: "trt10",
    };
    const session = new UpdateSession(update, h.bridge, h.flow, h.timers);
    void session.startDownload();
    await h.timers.until(() => hang.arrivals === 1);
    expect(session.getSnapshot().screen).toBe("downloading");
    await h.timers.advance(REQUEST_TIMEOUT_MS);
    expect(session.getSnapshot()).toEqual({ screen: "error", failure: { source: "request", text: REQUEST_TIMEOUT_TEXT } });

    hang.open();
    await session.retryDownload();
    expect(hang.arrivals).toBe(2);
    expect(h.webview.commands()).toEqual(["startUpdate"]);
    session.dispose();
  });
});

