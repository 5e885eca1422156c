// Which web origins may call the service from a page, and the CORS headers for them.
//
// Admitted: the launcher's page, which lives under a custom URL scheme of the embedding web view
// (only an application can make such an origin); pages served from loopback (the page's dev
// server); and any origin added by configuration. Ordinary web sites are not admitted, so a site
// open in a browser cannot drive the service on this machine.

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function isAllowedOrigin(origin, extraOrigins = []) {
  if (typeof origin !== "string" || origin === "" || origin === "null") return false;
  if (extraOrigins.includes(origin)) return true;
  let url;
  try {
    url = new URL(origin);
  } catch {
    return false;
  }
  const scheme = url.protocol.slice(0, -1);
  if (scheme === "http" || scheme === "https") return LOOPBACK_HOSTS.has(url.hostname);
  // file:, data: and friends are not application origins.
  if (["file", "data", "blob", "about", "javascript", "ftp", "ws", "wss"].includes(scheme)) {
    return false;
  }
  return /^[a-z][a-z0-9+.-]*$/.test(scheme);
}

// Adds the CORS headers for an admitted origin. Returns false when the request carried an origin
// that is not admitted.
export function applyCors(req, res, extraOrigins) {
  const origin = req.headers.origin;
  if (origin === undefined) return true;
  res.setHeader("Vary", "Origin");
  if (!isAllowedOrigin(origin, extraOrigins)) return false;
  res.setHeader("Access-Control-Allow-Origin", origin);
  res.setHeader(
    "Access-Control-Expose-Headers",
    "Content-Length, Content-Range, Accept-Ranges, Content-Type",
  );
  return true;
}

export function answerPreflight(req, res, allowed) {
  if (!allowed) {
    res.writeHead(403, { "Content-Length": 0 });
    res.end();
    return;
  }
  res.writeHead(204, {
    "Access-Control-Allow-Methods": "GET, HEAD, POST, PUT, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type, Authorization, Range",
    "Access-Control-Max-Age": "600",
    "Content-Length": 0,
  });
  res.end();
}
