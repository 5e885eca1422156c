import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { LoopbackServer } from "../testing/loopbackServer";
import { checkEngine, checkLauncher, type ReleaseSource } from "./releaseCheck";
import { rolloutBucket } from "./rolloutBucket";
import type { ReleaseEnv, ReleaseRecord } from "./types";

const server = new LoopbackServer();
let source: ReleaseSource;

beforeAll(async () => {
  await server.start();
  source = { fetch: (input, init) => fetch(input, init), now: () => 1234, cdnBaseUrl: `${server.origin}/` };
});
afterAll(() => server.stop());
beforeEach(() => {
  server.reset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function serve(releases: ReleaseRecord[]) {
  server.on("GET", "/releases/version.json", { body: releases });
}

function engine(overrides: Partial<ReleaseRecord>): ReleaseRecord {
  return {
    id: 1,
    version: "1.2.0",
    gpuVariant: "trt10",
    status: "active",
    publishedAt: "2026-01-01T00:00:00Z",
    checksumSha256: "full-sum",
    sizeBytes: 1000,
    uncompressedSizeBytes: 3000,
    isMandatory: false,
    changelog: "notes",
    ...overrides,
  };
}

const nvidiaEnv: ReleaseEnv = {
  gpuVendor: "NVIDIA",
  gpuModel: "RTX 3080",
  gpuSmArch: 86,
  deviceFingerprint: "fp-1",
  engineInstalled: true,
  engineVariant: "trt10",
  currentVersion: "1.1.0",
  launcherVersion: "0.1.0",
};

describe("checkEngine outcomes", () => {
  const fp = nvidiaEnv.deviceFingerprint as string;
  const bucket = rolloutBucket(fp);
  it.each<[string, ReleaseRecord[], Partial<ReleaseEnv>, boolean, Record<string, unknown>]>([
    ["newest qualifying release", [engine({ id: 1, version: "1.2.0" }), engine({ id: 2, version: "1.3.0", publishedAt: "2026-02-01T00:00:00Z" })], {}, false, { updateRequired: true, versionId: 2, version: "1.3.0", isDelta: false, checksumSha256: "full-sum" }],
    ["createdAt when publishedAt is missing", [engine({ id: 1, version: "1.2.0", publishedAt: undefined, createdAt: "2026-03-01T00:00:00Z" }), engine({ id: 2, version: "1.3.0", publishedAt: "2026-02-01T00:00:00Z" })], {}, false, { versionId: 1 }],
    ["already latest", [engine({ version: "1.1.0" })], {}, false, { supported: true, updateRequired: false, message: "Already running the latest compatible version." }],
    ["inactive and other variants ignored", [engine({ status: "draft", version: "9.0.0" }), engine({ gpuVariant: "trt8", version: "9.0.0" })], {}, false, { supported: false, reason: "NO_ENGINE_FOR_GPU", message: "No engine package is currently available for this GPU architecture." }],
    ["rollout 0 excludes every device", [engine({ rolloutPercent: 0 })], {}, false, { updateRequired: false }],
    ["rollout null counts as 0", [engine({ rolloutPercent: null })], {}, false, { updateRequired: false }],
    ["rollout 100 includes every device", [engine({ rolloutPercent: 100 })], {}, false, { updateRequired: true }],
    ["rollout just above the bucket", [engine({ rolloutPercent: bucket + 1 })], {}, false, { updateRequired: true }],
    ["rollout equal to the bucket", [engine({ rolloutPercent: bucket })], {}, false, { updateRequired: false }],
    ["other target devices skip to an older release", [engine({ id: 2, version: "1.3.0", targetDeviceIds: "fp-2, fp-3", publishedAt: "2026-02-01T00:00:00Z" }), engine({ id: 1, version: "1.2.0" })], {}, false, { versionId: 1 }],
    ["listed target device", [engine({ targetDeviceIds: " fp-9 , fp-1 " })], {}, false, { updateRequired: true }],
    ["blank target list", [engine({ targetDeviceIds: "   " })], {}, false, { updateRequired: true }],
    ["below minSmArch", [engine({ minSmArch: 89 })], {}, false, { updateRequired: false }],
    ["above maxSmArch", [engine({ maxSmArch: 75 })], {}, false, { updateRequired: false }],
    ["within bounds", [engine({ minSmArch: 75, maxSmArch: 86 })], {}, false, { updateRequired: true }],
    ["zero bounds ignored", [engine({ minSmArch: 0, maxSmArch: 0 })], {}, false, { updateRequired: true }],
    ["delta on the exact base version", [engine({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d", deltaChecksumSha256: "delta-sum", deltaSizeBytes: 10, deltaUncompressedSizeBytes: 30 })], {}, false, { isDelta: true, checksumSha256: "delta-sum", sizeBytes: 10, uncompressedSizeBytes: 30 }],
    ["delta members fall back to the full package", [engine({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d" })], {}, false, { isDelta: true, checksumSha256: "full-sum", sizeBytes: 1000, uncompressedSizeBytes: 3000 }],
    ["no delta on a different base text", [engine({ deltaBaseVersion: "1.1", deltaDownloadUrl: "d" })], { currentVersion: "1.1.0" }, false, { isDelta: false }],
    ["no delta without its address", [engine({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "" })], {}, false, { isDelta: false }],
    ["forceFull never gives a delta", [engine({ deltaBaseVersion: "1.1.0", deltaDownloadUrl: "d" })], {}, true, { isDelta: false, updateRequired: true }],
    ["forceFull offers the installed version again", [engine({ version: "1.1.0", deltaBaseVersion: "0.0.0", deltaDownloadUrl: "d" })], {}, true, { updateRequired: true, isDelta: false }],
    ["another installed variant counts as 0.0.0", [engine({ version: "1.0.0", deltaBaseVersion: "0.0.0", deltaDownloadUrl: "d" })], { engineVariant: "trt8" }, false, { updateRequired: true, isDelta: true }],
    ["no engine installed counts as 0.0.0", [engine({ version: "1.0.0" })], { engineInstalled: false }, false, { updateRequired: true }],
    ["missing changelog", [engine({ changelog: "" })], {}, false, { changelog: "No release notes." }],
    ["mandatory flag carried", [engine({ isMandatory: true })], {}, false, { isMandatory: true, gpuVariant: "trt10" }],
  ])("%s", async (_name, releases, envOverrides, forceFull, expected) => {
    serve(releases);
    const result = await checkEngine({ ...nvidiaEnv, ...envOverrides }, forceFull, source);
    expect(result).toMatchObject(expected);
  });

  it("a release at rollout 50 reaches exactly the devices in buckets 0 to 49", async () => {
    serve([engine({ rolloutPercent: 50 })]);
    let reached = 0;
    for (let i = 0; i < 60; i++) {
      const deviceFingerprint = `device-${i}`;
      const result = await checkEngine({ ...nvidiaEnv, deviceFingerprint }, false, source);
      expect(result.updateRequired).toBe(rolloutBucket(deviceFingerprint) < 50);
      if (result.updateRequired) reached++;
    }
    expect(reached).toBeGreaterThan(0);
    expect(reached).toBeLessThan(60);
  });

  it("uses default-fp for an empty fingerprint", async () => {
    serve([engine({ targetDeviceIds: "default-fp" })]);
    expect((await checkEngine({ ...nvidiaEnv, deviceFingerprint: "" }, false, source)).updateRequired).toBe(true);
  });

  it.each([
    [{ gpuVendor: "NVIDIA", gpuSmArch: 70 }, "NO_ENGINE_FOR_GPU", "No engine package is currently available for this GPU architecture."],
    [{ gpuVendor: "NVIDIA", gpuSmArch: 0 }, "NO_ENGINE_FOR_GPU", "No engine package is currently available for this GPU architecture."],
    [{ gpuVendor: "Unknown", gpuSmArch: 0 }, "GPU_NOT_SUPPORTED", "Your GPU vendor is not currently supported."],
  ])("unknown variant %j answers without loading the list", async (gpu, reason, message) => {
    serve([engine({})]);
    const result = await checkEngine({ ...nvidiaEnv, ...gpu }, false, source);
    expect(result).toMatchObject({ supported: false, updateRequired: false, reason, message, gpuVariant: "unknown" });
    expect(server.requests).toHaveLength(0);
  });

  it("asks for a fresh list each time", async () => {
    let clock = 1000;
    const asked: { url: string; cache: RequestCache | undefined }[] = [];
    const recording: ReleaseSource = {
      ...source,
      now: () => clock,
      fetch: (input, init) => {
        asked.push({ url: String(input), cache: init?.cache });
        return fetch(input, init);
      },
    };
    serve([engine({ id: 1, version: "1.2.0" })]);
    expect(await checkEngine(nvidiaEnv, false, recording)).toMatchObject({ versionId: 1, version: "1.2.0" });
    clock = 2000;
    serve([engine({ id: 2, version: "1.3.0" })]);
    expect(await checkEngine(nvidiaEnv, false, recording)).toMatchObject({ versionId: 2, version: "1.3.0" });
    expect(server.requestsTo("/releases/version.json")).toHaveLength(2);
    expect(asked.map((a) => new URL(a.url).searchParams.get("_t"))).toEqual(["1000", "2000"]);
    expect(asked.map((a) => a.cache)).toEqual(["no-store", "no-store"]);
  });
});

describe("checkLauncher", () => {
  const launcher = (o: Partial<ReleaseRecord>) => engine({ gpuVariant: "launcher", version: "0.2.0", ...o });

  it.each<[string, ReleaseRecord[], Partial<ReleaseEnv>, Record<string, unknown>]>([
    ["newer launcher", [launcher({})], {}, { updateRequired: true, gpuVariant: "launcher", isDelta: false }],
    ["same version", [launcher({ version: "0.1.0" })], {}, { updateRequired: false }],
    ["no launcher releases", [engine({})], {}, { supported: false, reason: "NO_ENGINE_FOR_GPU", message: "No launcher package is currently configured on the server." }],
    ["never a delta", [launcher({ deltaBaseVersion: "0.1.0", deltaDownloadUrl: "d" })], {}, { isDelta: false }],
    ["architecture bounds apply too", [launcher({ minSmArch: 89 })], {}, { updateRequired: false }],
    ["runs for an unknown vendor", [launcher({})], { gpuVendor: "Unknown", gpuSmArch: 0 }, { updateRequired: true }],
    ["missing launcher version counts as 0.0.0", [launcher({ version: "0.0.1" })], { launcherVersion: "" }, { updateRequired: true }],
  ])("%s", async (_name, releases, envOverrides, expected) => {
    serve(releases);
    expect(await checkLauncher({ ...nvidiaEnv, ...envOverrides }, source)).toMatchObject(expected);
  });
});

describe("release list failures", () => {
  it("reports the HTTP status in the raised message and logs it", async () => {
    server.on("GET", "/releases/version.json", { status: 503, body: {} });
    await expect(checkEngine(nvidiaEnv, false, source)).rejects.toThrow(
      "CDN 版本配置获取失败 (Failed to fetch version config from CDN (503 Service Unavailable))，请检查 CDN 服务状态。",
    );
    expect(console.error).toHaveBeenCalledWith("[VersionService] Failed to load version.json from CDN:", expect.any(Error));
  });

  it("treats a body that is not a list as a failure", async () => {
    server.on("GET", "/releases/version.json", { body: { releases: [] } });
    await expect(checkLauncher(nvidiaEnv, source)).rejects.toThrow(/^CDN 版本配置获取失败/);
  });

  it("raises on an unreachable server", async () => {
    const dead: ReleaseSource = { ...source, cdnBaseUrl: "http://127.0.0.1:1" };
    await expect(checkLauncher(nvidiaEnv, dead)).rejects.toThrow(/^CDN 版本配置获取失败 \(.+\)，请检查 CDN 服务状态。$/);
  });
});
