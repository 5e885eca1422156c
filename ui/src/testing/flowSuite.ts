// The set-up the flow tests share: one loopback service for the whole file,
// a fresh harness on a reset service for each test, console noise silenced,
// and after each test the flow stopped and its timers settled so requests of
// the finished test land before the next one starts.

import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { setApiContextForTesting } from "../api/apiClient";
import { createHarness, release, type Harness } from "./flowHarness";
import type { LoopbackServer } from "./loopbackServer";

export interface FlowSuiteHooks {
  // Routes and other per-test state, after the reset and before the harness is made.
  setUp?: (server: LoopbackServer) => void;
  // Each test's new harness, for the test file to keep.
  harnessMade: (harness: Harness) => void;
  // First thing after each test, before the flow stops (to release held answers).
  beforeTeardown?: () => void;
}

export function useFlowSuite(server: LoopbackServer, hooks: FlowSuiteHooks): void {
  let harness: Harness;
  beforeAll(() => server.start());
  afterAll(async () => {
    setApiContextForTesting(null);
    await server.stop();
  });
  afterEach(async () => {
    hooks.beforeTeardown?.();
    harness.flow.destroy();
    await harness.timers.settle();
  });
  beforeEach(() => {
    server.reset();
    hooks.setUp?.(server);
    harness = createHarness(server);
    hooks.harnessMade(harness);
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
}

export function serveSignIn(server: LoopbackServer, user: object = { id: 1 }): void {
  server.on("GET", "/api/v1/auth/verify", { body: { success: true, user } });
}

export function serveTelemetry(server: LoopbackServer): void {
  server.on("POST", "/api/v1/telemetry/upload", { body: {} });
}

// The release list with the installed engine (1.1.0, trt10) as its newest.
export function serveInstalledAsNewest(server: LoopbackServer): void {
  server.on("GET", "/releases/version.json", { body: [release({ version: "1.1.0" })] });
}

// A signed-in user whose installed engine is the newest release.
export function serveSignedInUpToDate(server: LoopbackServer): void {
  serveSignIn(server);
  serveTelemetry(server);
  serveInstalledAsNewest(server);
}
