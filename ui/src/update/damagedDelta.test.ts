import { describe, expect, it } from "vitest";
import type { ResolvedUpdate } from "../release/types";
import { release, type Harness } from "../testing/flowHarness";
import { useFlowSuite } from "../testing/flowSuite";
import { LoopbackServer } from "../testing/loopbackServer";
import { UpdateSession } from "./updateSession";

// A delta package that arrives damaged (its digest does not match) is the
// case the full package exists for: it falls back once instead of offering
// the same damaged delta again.

const server = new LoopbackServer();
let h: Harness;

const DIGEST_FAILURE = "SHA256 verification failed. Package may be corrupted.";

const update = (isDelta: boolean): ResolvedUpdate => ({
  componentType: "engine",
  versionId: 100,
  version: "1.2.0",
  sizeBytes: 52428800,
  uncompressedSizeBytes: 104857600,
  changelog: "",
  checksumSha256: "c".repeat(64),
  isMandatory: false,
  isDelta,
  gpuVariant: "trt10",
});

useFlowSuite(server, {
  setUp: () => {
    server.on("POST", "/api/v1/version/download-url", { body: { downloadUrl: "http://127.0.0.1:8787/files/p.zip" } });
    server.on("POST", "/api/v1/version/download/report", { body: {} });
    server.on("GET", "/releases/version.json", { body: [release({ id: 100, version: "1.2.0", deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d" })] });
  },
  harnessMade: (made) => {
    h = made;
    h.bridge.updateState({ deviceFingerprint: "fp", engineInstalled: true, gpuVendor: "NVIDIA", gpuSmArch: 86, engineVariant: "trt10", currentVersion: "1.1.0" });
  },
});

async function downloading(resolved: ResolvedUpdate): Promise<UpdateSession> {
  h.host.resolvedUpdate = resolved;
  const session = new UpdateSession(resolved, h.bridge, h.flow, h.timers);
  h.bridge.onState((state) => session.handleState(state));
  await session.startDownload();
  return session;
}

const reports = () => server.requestsTo("/api/v1/version/download/report").map((r) => (r.body as { result: string }).result);
const host = (message: object) => h.webview.deliver(JSON.stringify(message));

describe("a package whose digest does not match", () => {
  it("as a delta falls back to the full package of the same release, once", async () => {
    const session = await downloading(update(true));
    host({ updateProgress: -1, updateError: DIGEST_FAILURE });
    host({ updateProgress: -1, updateError: `${DIGEST_FAILURE} ` });
    await h.timers.until(() => h.host.views.length >= 2);
    expect(session.getSnapshot().screen).not.toBe("error");
    expect(h.host.views).toEqual(["scanning", "update"]);
    expect(h.host.resolvedUpdate).toMatchObject({ versionId: 100, isDelta: false });
    expect(server.requestsTo("/releases/version.json")).toHaveLength(1);
    expect(reports()).toEqual([]);
  });

  it("as a full package shows the failure and reports it", async () => {
    const session = await downloading(update(false));
    host({ updateProgress: -1, updateError: DIGEST_FAILURE });
    await h.timers.until(() => reports().length === 1);
    expect(session.getSnapshot()).toEqual({ screen: "error", failure: { source: "host", updateError: DIGEST_FAILURE } });
    expect(reports()).toEqual(["failed"]);
    expect(h.host.views).toEqual([]);
  });
});
