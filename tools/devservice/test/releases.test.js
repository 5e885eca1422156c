import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { startService, storedZip, sha256, tempDir } from "../testkit/harness.js";

// A releases folder with a full and a delta package of one release, and a file outside it.
function makeReleases() {
  const dir = tempDir("devservice-releases-");
  fs.mkdirSync(path.join(dir, "packages"));
  const full = Buffer.alloc(300 * 1024);
  for (let i = 0; i < full.length; i++) full[i] = (i * 7 + 3) & 0xff;
  const delta = storedZip([
    ["checksums.txt", "x".repeat(64) + "  Quellix.exe\n"],
    ["Quellix.exe", "new engine program ".repeat(100)],
  ]);
  fs.writeFileSync(path.join(dir, "packages", "full.zip"), full);
  fs.writeFileSync(path.join(dir, "packages", "delta.zip"), delta);
  const records = [
    {
      id: 7,
      version: "1.1.0",
      gpuVariant: "trt10",
      status: "active",
      checksumSha256: sha256(full),
      sizeBytes: full.length,
      downloadUrl: "packages/full.zip",
      deltaBaseVersion: "1.0.0",
      deltaDownloadUrl: "packages/delta.zip",
      deltaChecksumSha256: sha256(delta),
      deltaSizeBytes: delta.length,
    },
    { id: "old", version: "1.0.0", gpuVariant: "trt10", status: "retired", checksumSha256: "", downloadUrl: "packages/full.zip" },
    { id: "cdn", version: "1.0.1", gpuVariant: "dml", status: "active", downloadUrl: "https://cdn.example.com/p.zip" },
  ];
  fs.writeFileSync(path.join(dir, "version.json"), JSON.stringify(records));
  fs.writeFileSync(path.join(path.dirname(dir), `${path.basename(dir)}-secret.txt`), "outside");
  return { dir, full, delta, records };
}

// A raw GET or HEAD that keeps the connection's end visible (fetch hides a cut body).
function rawRequest(url, { method = "GET", headers = {} } = {}) {
  return new Promise((resolve) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: true }));
      res.on("aborted", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: false }));
      res.on("error", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: false }));
    });
    req.on("error", (error) => resolve({ error }));
    req.end();
  });
}

test("release list and packages: HEAD, GET, Range, 416", async () => {
  const rel = makeReleases();
  const s = await startService({ releasesDir: rel.dir });
  try {
    const size = rel.full.length;
    const url = `${s.url}/releases/packages/full.zip`;
    const cases = [
      { name: "HEAD", method: "HEAD", range: undefined, status: 200, length: size, contentRange: undefined, body: Buffer.alloc(0) },
      { name: "GET", method: "GET", range: undefined, status: 200, length: size, contentRange: undefined, body: rel.full },
      { name: "closed range", method: "GET", range: "bytes=10-19", status: 206, length: 10, contentRange: `bytes 10-19/${size}`, body: rel.full.subarray(10, 20) },
      { name: "open range", method: "GET", range: `bytes=${size - 5}-`, status: 206, length: 5, contentRange: `bytes ${size - 5}-${size - 1}/${size}`, body: rel.full.subarray(size - 5) },
      { name: "suffix range", method: "GET", range: "bytes=-3", status: 206, length: 3, contentRange: `bytes ${size - 3}-${size - 1}/${size}`, body: rel.full.subarray(size - 3) },
      { name: "end past size", method: "GET", range: `bytes=${size - 2}-${size + 100}`, status: 206, length: 2, contentRange: `bytes ${size - 2}-${size - 1}/${size}`, body: rel.full.subarray(size - 2) },
      { name: "HEAD with range", method: "HEAD", range: "bytes=100-", status: 206, length: size - 100, contentRange: `bytes 100-${size - 1}/${size}`, body: Buffer.alloc(0) },
      { name: "start at size", method: "GET", range: `bytes=${size}-`, status: 416, length: 0, contentRange: `bytes */${size}`, body: Buffer.alloc(0) },
      { name: "empty suffix", method: "GET", range: "bytes=-0", status: 416, length: 0, contentRange: `bytes */${size}`, body: Buffer.alloc(0) },
      { name: "multi-range served whole", method: "GET", range: "bytes=0-1,5-6", status: 200, length: size, contentRange: undefined, body: rel.full },
      { name: "other unit served whole", method: "GET", range: "items=0-1", status: 200, length: size, contentRange: undefined, body: rel.full },
    ];
    for (const c of cases) {
      const answer = await rawRequest(url, { method: c.method, headers: c.range ? { Range: c.range } : {} });
      assert.equal(answer.status, c.status, c.name);
      assert.equal(answer.headers["content-length"], String(c.length), c.name);
      assert.equal(answer.headers["content-range"], c.contentRange, c.name);
      assert.equal(answer.headers["accept-ranges"], "bytes", c.name);
      assert.ok(answer.body.equals(c.body), c.name);
    }
    const list = await fetch(`${s.url}/releases/version.json?_t=${Date.now()}`);
    assert.equal(list.status, 200);
    assert.match(list.headers.get("content-type"), /^application\/json/);
    assert.equal(list.headers.get("cache-control"), "no-store");
    assert.deepEqual(await list.json(), rel.records);
  } finally {
    await s.stop();
  }
});

test("paths outside the releases folder are not served", async () => {
  const rel = makeReleases();
  fs.symlinkSync(path.join(path.dirname(rel.dir), `${path.basename(rel.dir)}-secret.txt`), path.join(rel.dir, "link.txt"));
  const s = await startService({ releasesDir: rel.dir });
  try {
    const secret = `${path.basename(rel.dir)}-secret.txt`;
    for (const p of [`../${secret}`, `..%2F${secret}`, `%2e%2e/${secret}`, "link.txt", "packages", "missing.zip", "packages%00.zip"]) {
      const answer = await rawRequest(`${s.url}/releases/${p}`);
      assert.ok(answer.status === 404 || answer.status === 400, `${p}: ${answer.status}`);
      assert.ok(!answer.body.toString().includes("outside"), p);
    }
  } finally {
    await s.stop();
  }
});

test("CORS admits the launcher page and loopback pages only", async () => {
  const rel = makeReleases();
  const s = await startService({ releasesDir: rel.dir, args: ["--allow-origin", "https://admin.example.com"] });
  try {
    const cases = [
      ["quellix-app://launcher", true],
      ["quellix-app://elsewhere", false],
      ["quellix://app", false],
      ["chrome-extension://abcdefghijklmnopabcdefghijklmnop", false],
      ["moz-extension://2b4c6d8e-0000-4000-8000-000000000000", false],
      ["safari-web-extension://ABCDEF", false],
      ["http://127.0.0.1:5173", true],
      ["http://localhost:4173", true],
      ["https://admin.example.com", true],
      ["https://evil.example.com", false],
      ["http://192.168.1.5", false],
      ["file://", false],
      ["null", false],
    ];
    for (const [origin, allowed] of cases) {
      const preflight = await rawRequest(`${s.url}/api/v1/auth/login`, {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type,authorization" },
      });
      assert.equal(preflight.status, allowed ? 204 : 403, origin);
      assert.equal(preflight.headers["access-control-allow-origin"], allowed ? origin : undefined, origin);
      if (allowed) assert.match(preflight.headers["access-control-allow-headers"], /Authorization/);
      const get = await rawRequest(`${s.url}/releases/version.json`, { headers: { Origin: origin } });
      assert.equal(get.status, allowed ? 200 : 403, origin);
      assert.equal(get.headers["access-control-allow-origin"], allowed ? origin : undefined, origin);
    }
    const noOrigin = await rawRequest(`${s.url}/releases/version.json`);
    assert.equal(noOrigin.status, 200);
  } finally {
    await s.stop();
  }
});

test("throttle paces the body at the configured rate", async () => {
  const rel = makeReleases();
  const rate = 100 * 1024;
  const s = await startService({ releasesDir: rel.dir, args: ["--throttle", "100k"] });
  try {
    const started = s.clock.t;
    const answer = await rawRequest(`${s.url}/releases/packages/full.zip`);
    assert.ok(answer.complete && answer.body.equals(rel.full));
    // The injected sleeper advances the clock: the transfer took exactly size / rate seconds.
    assert.equal(s.clock.t - started, (rel.full.length * 1000) / rate);
    assert.ok(s.sleeps.length >= 25, `paced in small steps, got ${s.sleeps.length}`);
    // The release list is never throttled.
    const sleepsBefore = s.sleeps.length;
    await rawRequest(`${s.url}/releases/version.json`);
    assert.equal(s.sleeps.length, sleepsBefore);
  } finally {
    await s.stop();
  }
});

test("cut drops a transfer after N bytes, as often as configured", async () => {
  const rel = makeReleases();
  const cases = [
    { name: "once by default", args: ["--cut-after", "1000"], cutTransfers: [true, false, false] },
    { name: "twice", args: ["--cut-after", "1000", "--cut-count", "2"], cutTransfers: [true, true, false] },
    { name: "every one", args: ["--cut-after", "1000", "--cut-count", "0"], cutTransfers: [true, true, true] },
  ];
  for (const c of cases) {
    const s = await startService({ releasesDir: rel.dir, args: c.args });
    try {
      // The release list is never cut.
      assert.equal((await rawRequest(`${s.url}/releases/version.json`)).complete, true, c.name);
      for (const [i, cut] of c.cutTransfers.entries()) {
        const answer = await rawRequest(`${s.url}/releases/packages/full.zip`);
        assert.equal(answer.headers["content-length"], String(rel.full.length), `${c.name} #${i}`);
        if (cut) {
          assert.equal(answer.complete, false, `${c.name} #${i}`);
          assert.ok(answer.body.equals(rel.full.subarray(0, 1000)), `${c.name} #${i}: ${answer.body.length} bytes`);
        } else {
          assert.ok(answer.complete && answer.body.equals(rel.full), `${c.name} #${i}`);
        }
      }
      // A resumed range after a cut completes the file.
      const rest = await rawRequest(`${s.url}/releases/packages/full.zip`, { headers: { Range: "bytes=1000-" } });
      if (c.name === "every one") assert.equal(rest.complete, false);
      else assert.ok(rest.complete && rest.body.equals(rel.full.subarray(1000)));
    } finally {
      await s.stop();
    }
  }
});

test("corrupt delta: extract mode advertises the damaged bytes, digest mode the real ones", async () => {
  const rel = makeReleases();
  const unzipTest = (bytes) => {
    const file = path.join(tempDir(), "p.zip");
    fs.writeFileSync(file, bytes);
    try {
      execFileSync("unzip", ["-tq", file], { stdio: "pipe" });
      return true;
    } catch {
      return false;
    }
  };
  assert.equal(unzipTest(rel.delta), true, "the delta as stored is sound");
  for (const mode of ["extract", "digest"]) {
    const s = await startService({ releasesDir: rel.dir, args: ["--corrupt-delta", mode] });
    try {
      const served = (await rawRequest(`${s.url}/releases/packages/delta.zip`)).body;
      assert.equal(served.length, rel.delta.length, mode);
      assert.notEqual(sha256(served), sha256(rel.delta), mode);
      assert.equal(unzipTest(served), false, `${mode}: the served delta must fail its CRC check`);
      const list = await (await fetch(`${s.url}/releases/version.json`)).json();
      const advertised = list.find((r) => r.id === 7);
      assert.equal(advertised.deltaChecksumSha256, mode === "extract" ? sha256(served) : sha256(rel.delta), mode);
      assert.equal(advertised.deltaSizeBytes, served.length, mode);
      assert.equal(advertised.checksumSha256, sha256(rel.full), mode);
      // The full package is never touched.
      assert.ok((await rawRequest(`${s.url}/releases/packages/full.zip`)).body.equals(rel.full), mode);
    } finally {
      await s.stop();
    }
  }
});

test("download address, reports and telemetry need a sign-in and are stored", async () => {
  const rel = makeReleases();
  const s = await startService({ releasesDir: rel.dir });
  try {
    const bodyFor = (versionId, isDelta, checksumSha256 = "") => ({ versionId, checksumSha256, deviceFingerprint: "fp-1", isDelta });
    const unsigned = await s.api("/version/download-url", { body: bodyFor(7, false) });
    assert.equal(unsigned.status, 401);
    for (const p of ["/version/download/report", "/telemetry/upload"]) {
      assert.equal((await s.api(p, { body: {} })).status, 401, p);
    }

    await s.register("email", "dl@example.com", "pw");
    const token = await s.signIn("dl@example.com", "pw");
    const cases = [
      [bodyFor(7, false, rel.records[0].checksumSha256), 200, `${s.url}/releases/packages/full.zip`],
      [bodyFor("7", true, rel.records[0].deltaChecksumSha256.toUpperCase()), 200, `${s.url}/releases/packages/delta.zip`],
      [bodyFor("cdn", false), 200, "https://cdn.example.com/p.zip"],
      [bodyFor("cdn", true), 404, "No delta package for this release"],
      [bodyFor("old", false), 404, "Unknown versionId"],
      [bodyFor(999, false), 404, "Unknown versionId"],
      [bodyFor(7, false, "0".repeat(64)), 409, "Checksum does not match the release"],
      [{ deviceFingerprint: "fp" }, 400, "Missing versionId"],
    ];
    for (const [body, status, expected] of cases) {
      const answer = await s.api("/version/download-url", { body, token });
      assert.equal(answer.status, status, JSON.stringify(body));
      if (status === 200) assert.equal(answer.body.downloadUrl, expected);
      else assert.equal(answer.body.error, expected);
    }
    const got = await fetch((await s.api("/version/download-url", { body: bodyFor(7, false), token })).body.downloadUrl);
    assert.equal(sha256(Buffer.from(await got.arrayBuffer())), rel.records[0].checksumSha256);

    assert.equal((await s.api("/version/download/report", { body: { versionId: 7, deviceFingerprint: "fp-1", result: "success" }, token })).status, 200);
    assert.equal((await s.api("/version/download/report", { body: { versionId: 7, deviceFingerprint: "", result: "failed" }, token })).status, 200);
    const badResult = await s.api("/version/download/report", { body: { versionId: 7, result: "maybe" }, token });
    assert.equal(badResult.status, 400);
    const record = {
      deviceFingerprint: "fp-1", gpuVendor: "NVIDIA", gpuModel: "RTX", gpuSmArch: 86, engineRunning: false,
      osVersion: "Debian 12", installedVer: null, launcherVer: "1.0.0", engineVariant: "trt10", timestamp: 1,
    };
    assert.equal((await s.api("/telemetry/upload", { body: record, token })).status, 200);

    const stored = (await s.api("/dev/records")).body;
    assert.deepEqual(
      stored.downloadReports.map((r) => [r.versionId, r.deviceFingerprint, r.result]),
      [["7", "fp-1", "success"], ["7", "unknown-device", "failed"]],
    );
    assert.deepEqual(stored.telemetry.map((t) => t.record), [record]);
    assert.equal(stored.telemetry[0].deviceFingerprint, "fp-1");
  } finally {
    await s.stop();
  }
});

test("reports and telemetry persist across restarts", async () => {
  const rel = makeReleases();
  const first = await startService({ releasesDir: rel.dir });
  await first.register("email", "p@example.com", "pw");
  const token = await first.signIn("p@example.com", "pw");
  await first.api("/telemetry/upload", { body: { deviceFingerprint: "fp-9", timestamp: 5 }, token });
  await first.api("/version/download/report", { body: { versionId: 7, deviceFingerprint: "fp-9", result: "success" }, token });
  await first.stop();
  const second = await startService({ dataDir: first.dataDir, releasesDir: rel.dir });
  try {
    const stored = (await second.api("/dev/records")).body;
    assert.equal(stored.telemetry.length, 1);
    assert.equal(stored.telemetry[0].record.deviceFingerprint, "fp-9");
    assert.equal(stored.downloadReports.length, 1);
  } finally {
    await second.stop();
  }
});

test("switches can be changed at run time in test mode", async () => {
  const rel = makeReleases();
  const s = await startService({ releasesDir: rel.dir });
  try {
    const put = (body) => s.api("/dev/switches", { method: "PUT", body });
    assert.equal((await put({ cutAfterBytes: 10 })).status, 200);
    assert.equal((await rawRequest(`${s.url}/releases/packages/full.zip`)).body.length, 10);
    assert.equal((await put({ cutAfterBytes: -1, corruptDelta: "digest" })).status, 200);
    assert.notEqual(sha256((await rawRequest(`${s.url}/releases/packages/delta.zip`)).body), sha256(rel.delta));
    for (const bad of [{ cutAfterBytes: -2 }, { corruptDelta: "yes" }, { throttleBytesPerSecond: 1.5 }, { unknown: 1 }]) {
      assert.equal((await put(bad)).status, 400, JSON.stringify(bad));
    }
    assert.deepEqual((await s.api("/dev/switches")).body.switches, {
      throttleBytesPerSecond: 0,
      cutAfterBytes: -1,
      cutCount: 1,
      corruptDelta: "digest",
    });
  } finally {
    await s.stop();
  }
});
