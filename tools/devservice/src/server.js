// The service: the API under /api/v1, the release files under /releases, one HTTP server.
import http from "node:http";
import net from "node:net";
import { Store } from "./store.js";
import { RateLimiter } from "./rate_limiter.js";
import { VerificationCodes } from "./verification_codes.js";
import { AuthTokens } from "./auth_tokens.js";
import { ReleaseCatalog } from "./release_catalog.js";
import { authRoutes } from "./auth_routes.js";
import { versionRoutes } from "./version_routes.js";
import { devRoutes } from "./dev_routes.js";
import { makeReleaseFileHandler } from "./release_files.js";
import { applyCors, answerPreflight } from "./cors.js";
import { makeCodeDelivery } from "./code_delivery.js";
import { serverSecret, keyFor } from "./server_secret.js";
import { hostNameOf, isLoopbackName } from "./loopback.js";
import { HttpError, readJsonObject, sendError, sendJson } from "./http_util.js";

const API_PREFIX = "/api/v1";
const RELEASES_PREFIX = "/releases/";

function defaultLog(line) {
  console.log(`[devservice] ${line}`);
}

// The names a request may give in its Host header: loopback, and the names the service was told
// it is reached by. Any other name is a web site made to resolve to this machine, whose pages the
// browser would then treat as the service's own origin.
// The listen address as the host part of a URL: IPv6 addresses go in brackets.
function urlHostOf(host) {
  return net.isIPv6(host) ? `[${host}]` : host;
}

function allowedHostNames(config) {
  const names = new Set();
  if (config.host && config.host !== "0.0.0.0" && config.host !== "::") {
    names.add(new URL(`http://${urlHostOf(config.host)}`).hostname.toLowerCase());
  }
  if (config.publicUrl) names.add(new URL(config.publicUrl).hostname.toLowerCase());
  return names;
}

// config: as parseConfig makes it, plus codesOnTerminal (the log is the runner's terminal).
// Injected: now() in ms, sleep(ms), log(line), makeCode().
export function createDevService(config, injected = {}) {
  const now = injected.now || Date.now;
  const sleep = injected.sleep || ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  const log = injected.log || defaultLog;

  const switches = {
    throttleBytesPerSecond: config.throttleBytesPerSecond,
    cutAfterBytes: config.cutAfterBytes,
    cutCount: config.cutCount,
    cutsDone: 0,
    corruptDelta: config.corruptDelta,
  };
  const store = new Store(config.dataDir);
  const limiter = new RateLimiter(now);
  const secret = serverSecret(store);
  const deliver = makeCodeDelivery({
    testMode: config.testMode,
    codesOnTerminal: Boolean(config.codesOnTerminal),
    codesFile: config.codesFile || "",
    log,
  });
  const codes = new VerificationCodes({
    store,
    now,
    key: keyFor(secret, "verification codes"),
    deliver,
    keepPlainCodes: config.testMode,
    makeCode: injected.makeCode,
  });
  const tokens = new AuthTokens({ store, now, ttlSeconds: config.tokenTtlSeconds, secret });
  const hostNames = allowedHostNames(config);
  const catalog = new ReleaseCatalog({ releasesDir: config.releasesDir, switches, log });
  let boundPort = config.port;
  const publicUrl = () => config.publicUrl || `http://${urlHostOf(config.host)}:${boundPort}`;

  const routes = {
    ...authRoutes({ store, codes, tokens, limiter }),
    ...versionRoutes({ store, tokens, catalog, publicUrl }),
    ...(config.testMode ? devRoutes({ store, codes, switches }) : {}),
  };
  const knownPaths = new Set(Object.keys(routes).map((key) => key.split(" ")[1]));
  const serveReleaseFile = makeReleaseFileHandler({ catalog, switches, now, sleep, log });

  async function handleApi(req, res, apiPath, query) {
    const handler = routes[`${req.method} ${apiPath}`];
    if (!handler) {
      sendError(res, knownPaths.has(apiPath) ? 405 : 404, knownPaths.has(apiPath) ? "Method not allowed" : "Not found");
      return;
    }
    const body = req.method === "POST" || req.method === "PUT" ? await readJsonObject(req) : {};
    const ip = req.socket.remoteAddress || "";
    const result = await handler({ req, body, query, ip, now });
    sendJson(res, result.status, result.body);
    if (result.status >= 400) log(`${req.method} ${API_PREFIX}${apiPath} -> ${result.status} ${result.body.error}`);
  }

  function hostAllowed(req) {
    const name = hostNameOf(req.headers.host);
    return name !== null && (isLoopbackName(name) || hostNames.has(name.toLowerCase()));
  }

  async function handle(req, res) {
    if (!hostAllowed(req)) {
      sendError(res, 403, "Host not allowed");
      return;
    }
    const corsAllowed = applyCors(req, res, config.extraOrigins);
    if (req.method === "OPTIONS") {
      answerPreflight(req, res, corsAllowed);
      return;
    }
    if (!corsAllowed) {
      sendError(res, 403, "Origin not allowed");
      return;
    }
    let url;
    try {
      url = new URL(req.url, "http://service.invalid");
    } catch {
      sendError(res, 400, "Bad request");
      return;
    }
    let pathname;
    try {
      pathname = decodeURIComponent(url.pathname);
    } catch {
      sendError(res, 400, "Bad request");
      return;
    }
    if (pathname.startsWith(RELEASES_PREFIX)) {
      await serveReleaseFile(req, res, pathname.slice(RELEASES_PREFIX.length));
    } else if (pathname.startsWith(API_PREFIX + "/")) {
      await handleApi(req, res, pathname.slice(API_PREFIX.length), url.searchParams);
    } else if (pathname === "/" || pathname === "/health") {
      sendJson(res, 200, { success: true, service: "quellix-devservice", testMode: config.testMode });
    } else {
      sendError(res, 404, "Not found");
    }
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((error) => {
      if (error instanceof HttpError) {
        if (!res.headersSent) sendError(res, error.status, error.errorKey);
        return;
      }
      log(`internal error on ${req.method} ${req.url}: ${error && error.stack ? error.stack : error}`);
      if (!res.headersSent) sendError(res, 500, "Internal error");
      else res.destroy();
    });
  });

  return {
    server,
    store,
    switches,
    publicUrl,
    listen() {
      return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(config.port, config.host, () => {
          server.off("error", reject);
          boundPort = server.address().port;
          resolve({ port: boundPort, url: publicUrl() });
        });
      });
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => {
          store.close();
          resolve();
        });
        server.closeAllConnections();
      });
    },
  };
}
