// Settings of the service: defaults, then environment variables, then command-line flags.
import os from "node:os";
import path from "node:path";
import { isLoopbackName } from "./loopback.js";

export const DEFAULT_PORT = 8787;
export const DEFAULT_HOST = "127.0.0.1";
export const DEFAULT_TOKEN_TTL_SECONDS = 7 * 24 * 3600;

const USAGE = `usage: quellix-devservice [options]
  --host HOST              address to listen on (default ${DEFAULT_HOST}; env QUELLIX_DEVSERVICE_HOST)
  --port N                 port (default ${DEFAULT_PORT}; 0 picks a free one; env QUELLIX_DEVSERVICE_PORT)
  --data DIR               folder of the account store (env QUELLIX_DEVSERVICE_DATA)
  --releases DIR           folder with version.json and the packages (env QUELLIX_DEVSERVICE_RELEASES)
  --public-url URL         address clients reach the service at (default http://HOST:PORT)
  --test-mode              enable the developer endpoints under /api/v1/dev and print verification
                           codes in the log; loopback addresses only (env QUELLIX_DEVSERVICE_TEST_MODE=1)
  --codes-file FILE        append verification codes to FILE, readable by its owner only
                           (env QUELLIX_DEVSERVICE_CODES_FILE); without it and outside test mode
                           codes are printed only when the output is a terminal
  --throttle RATE          limit package transfers to RATE bytes per second (suffix k or m allowed)
  --cut-after N            drop package transfers after N bytes of body
  --cut-count K            how many transfers to drop (default 1; 0 drops every one)
  --corrupt-delta [MODE]   serve delta packages with a damaged entry; MODE "extract" (default)
                           also advertises the damaged bytes' digest and size so the download
                           verifies and the install fails; "digest" keeps the real digest
  --token-ttl SECONDS      lifetime of sign-in tokens (default ${DEFAULT_TOKEN_TTL_SECONDS})
  --allow-origin ORIGIN    an extra origin admitted by CORS (repeatable; env QUELLIX_DEVSERVICE_ORIGINS, comma-separated)
  --help                   this text`;

export function usageText() {
  return USAGE;
}

function defaultDataDir(env) {
  const base = env.XDG_DATA_HOME || path.join(os.homedir(), ".local", "share");
  return path.join(base, "quellix-devservice");
}

// "512k" -> 524288; plain numbers are bytes. Returns NaN for anything else.
export function parseByteCount(text) {
  const match = /^(\d+)([kKmM]?)$/.exec(String(text).trim());
  if (!match) return Number.NaN;
  const factor = { "": 1, k: 1024, m: 1024 * 1024 }[match[2].toLowerCase()];
  return Number(match[1]) * factor;
}

function parseNonNegativeInteger(name, text) {
  const value = parseByteCount(text);
  if (!Number.isSafeInteger(value) || value < 0) {
    throw new Error(`${name} needs a non-negative number, got "${text}"`);
  }
  return value;
}

function parsePort(text) {
  const port = Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`--port needs a number from 0 to 65535, got "${text}"`);
  }
  return port;
}

function parseCorruptMode(text) {
  if (text === "extract" || text === "digest") return text;
  throw new Error(`--corrupt-delta takes "extract" or "digest", got "${text}"`);
}

function isTrue(text) {
  return text === "1" || text === "true" || text === "yes";
}

// Returns { config } or { error } or { help: true }; never throws.
export function parseConfig(argv, env = {}, cwd = process.cwd()) {
  try {
    const config = {
      host: env.QUELLIX_DEVSERVICE_HOST || DEFAULT_HOST,
      port: env.QUELLIX_DEVSERVICE_PORT ? parsePort(env.QUELLIX_DEVSERVICE_PORT) : DEFAULT_PORT,
      dataDir: env.QUELLIX_DEVSERVICE_DATA || defaultDataDir(env),
      releasesDir: env.QUELLIX_DEVSERVICE_RELEASES || path.join(cwd, "releases"),
      publicUrl: env.QUELLIX_DEVSERVICE_PUBLIC_URL || "",
      testMode: isTrue(env.QUELLIX_DEVSERVICE_TEST_MODE || ""),
      codesFile: env.QUELLIX_DEVSERVICE_CODES_FILE ? path.resolve(cwd, env.QUELLIX_DEVSERVICE_CODES_FILE) : "",
      throttleBytesPerSecond: 0,
      cutAfterBytes: -1,
      cutCount: 1,
      corruptDelta: "",
      tokenTtlSeconds: DEFAULT_TOKEN_TTL_SECONDS,
      extraOrigins: (env.QUELLIX_DEVSERVICE_ORIGINS || "")
        .split(",")
        .map((s) => s.trim())
        .filter(Boolean),
    };
    if (env.QUELLIX_DEVSERVICE_THROTTLE) {
      config.throttleBytesPerSecond = parseNonNegativeInteger("throttle", env.QUELLIX_DEVSERVICE_THROTTLE);
    }
    if (env.QUELLIX_DEVSERVICE_CUT_AFTER) {
      config.cutAfterBytes = parseNonNegativeInteger("cut-after", env.QUELLIX_DEVSERVICE_CUT_AFTER);
    }
    if (env.QUELLIX_DEVSERVICE_CORRUPT_DELTA) {
      config.corruptDelta = parseCorruptMode(env.QUELLIX_DEVSERVICE_CORRUPT_DELTA);
    }

    const args = [...argv];
    const next = (flag) => {
      if (args.length === 0 || args[0].startsWith("--")) throw new Error(`${flag} needs a value`);
      return args.shift();
    };
    while (args.length > 0) {
      const arg = args.shift();
      switch (arg) {
        case "--help":
        case "-h":
          return { help: true };
        case "--host":
          config.host = next(arg);
          break;
        case "--port":
          config.port = parsePort(next(arg));
          break;
        case "--data":
          config.dataDir = path.resolve(cwd, next(arg));
          break;
        case "--releases":
          config.releasesDir = path.resolve(cwd, next(arg));
          break;
        case "--public-url":
          config.publicUrl = next(arg);
          break;
        case "--test-mode":
          config.testMode = true;
          break;
        case "--codes-file":
          config.codesFile = path.resolve(cwd, next(arg));
          break;
        case "--throttle":
          config.throttleBytesPerSecond = parseNonNegativeInteger(arg, next(arg));
          break;
        case "--cut-after":
          config.cutAfterBytes = parseNonNegativeInteger(arg, next(arg));
          break;
        case "--cut-count":
          config.cutCount = parseNonNegativeInteger(arg, next(arg));
          break;
        case "--corrupt-delta":
          config.corruptDelta =
            args.length > 0 && !args[0].startsWith("--") ? parseCorruptMode(args.shift()) : "extract";
          break;
        case "--token-ttl": {
          const ttl = parseNonNegativeInteger(arg, next(arg));
          if (ttl === 0) throw new Error("--token-ttl must be at least 1 second");
          config.tokenTtlSeconds = ttl;
          break;
        }
        case "--allow-origin":
          config.extraOrigins.push(next(arg));
          break;
        default:
          throw new Error(`unknown option "${arg}"`);
      }
    }
    // The developer endpoints hand out codes and change the service's behaviour: not for the network.
    if (config.testMode && !isLoopbackName(config.host)) {
      throw new Error(`--test-mode is only allowed on a loopback address, not "${config.host}"`);
    }
    if (config.publicUrl) {
      const url = new URL(config.publicUrl);
      if (url.protocol !== "http:" && url.protocol !== "https:") {
        throw new Error("--public-url must be an http or https address");
      }
      config.publicUrl = config.publicUrl.replace(/\/+$/, "");
    }
    return { config };
  } catch (error) {
    return { error: error.message };
  }
}
