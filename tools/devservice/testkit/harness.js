// Starts a real service on a free loopback port with temporary folders, a settable clock and a
// recording sleeper; helpers for calling it.
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createDevService } from "../src/server.js";
import { parseConfig } from "../src/config.js";

export function tempDir(prefix = "devservice-test-") {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function passwordDigest(password, account) {
  return crypto.createHash("sha256").update(password + account, "utf8").digest("hex");
}

export function sha256(bytes) {
  return crypto.createHash("sha256").update(bytes).digest("hex");
}

export class TestClock {
  constructor(start = Date.UTC(2026, 0, 15, 12, 0, 0)) {
    this.t = start;
    this.now = () => this.t;
  }
  advance(ms) {
    this.t += ms;
  }
}

// options: extra argv flags, and dataDir/releasesDir to reuse folders (restart tests).
// makeCode replaces the random verification codes; codesOnTerminal says whether the log counts as
// the terminal of the person running the service.
export async function startService({
  args = [],
  dataDir,
  releasesDir,
  clock = new TestClock(),
  testMode = true,
  makeCode,
  codesOnTerminal = false,
} = {}) {
  const data = dataDir || tempDir();
  const releases = releasesDir || tempDir();
  const argv = ["--port", "0", "--data", data, "--releases", releases, ...(testMode ? ["--test-mode"] : []), ...args];
  const parsed = parseConfig(argv, {});
  if (parsed.error) throw new Error(parsed.error);
  const sleeps = [];
  const logLines = [];
  const service = createDevService({ ...parsed.config, codesOnTerminal }, {
    makeCode,
    now: clock.now,
    sleep: async (ms) => {
      sleeps.push(ms);
      clock.advance(ms);
    },
    log: (line) => logLines.push(line),
  });
  const { url } = await service.listen();

  async function api(apiPath, { method, body, token, headers = {} } = {}) {
    const allHeaders = { ...headers };
    if (body !== undefined) allHeaders["Content-Type"] = "application/json";
    if (token) allHeaders.Authorization = `Bearer ${token}`;
    const response = await fetch(`${url}/api/v1${apiPath}`, {
      method: method || (body !== undefined ? "POST" : "GET"),
      headers: allHeaders,
      body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
    });
    const text = await response.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      json = null;
    }
    return { status: response.status, body: json, headers: response.headers };
  }

  async function codeFor(target, scene) {
    const answer = await api(`/dev/verification-code?target=${encodeURIComponent(target)}&scene=${scene}`);
    if (answer.status !== 200) throw new Error(`no code for ${target} ${scene}`);
    return answer.body.code;
  }

  // Registers an account through the real endpoints; returns its password digest.
  async function register(type, target, password) {
    let answer = await api("/auth/send-code", { body: { type, target, lang: "en", scene: "register" } });
    if (answer.status !== 200) throw new Error(`send-code ${answer.status} ${JSON.stringify(answer.body)}`);
    const digest = passwordDigest(password, target);
    answer = await api("/auth/register", { body: { type, target, code: await codeFor(target, "register"), password: digest } });
    if (answer.status !== 200) throw new Error(`register ${answer.status} ${JSON.stringify(answer.body)}`);
    clock.advance(61 * 1000); // past the resend interval for later codes to the same target
    return digest;
  }

  async function signIn(account, password) {
    const answer = await api("/auth/login", {
      body: { type: "email", account, password: passwordDigest(password, account) },
    });
    if (answer.status !== 200) throw new Error(`login ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body.token;
  }

  return {
    url,
    service,
    clock,
    sleeps,
    logLines,
    dataDir: data,
    releasesDir: releases,
    api,
    codeFor,
    register,
    signIn,
    stop: () => service.close(),
  };
}

// A zip archive of stored (uncompressed) entries, written by hand: enough for the service, which
// only reads the central directory.
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

export function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content] of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const data = Buffer.from(content);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const centralBytes = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, centralBytes, end]);
}
