// Which web origins may call the service from a page, and the CORS headers for them.
//
// Admitted: the launcher's page under the web view's own scheme, pages served from loopback (the
// page's dev server), and any origin added by configuration. Nothing else: neither web sites nor
// other non-web schemes, since a browser extension's origin looks just like an application's.
import { isLoopbackName } from "./loopback.js";

export const LAUNCHER_PAGE_ORIGIN = "quellix-app://launcher";

export function isAllowedOrigin(origin, extraOrigins = []) {
  if (typeof origin !== "string" || origin === "" || origin === "null") return false;
  if (origin === LAUNCHER_PAGE_ORIGIN || extraOrigins.includes(origin)) return true;
  let url;
  try {
    url = new URL(origin);
  } catch {
    return false;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return false;
  // An origin has no path; anything more is not what a browser sends.
  if (url.origin !== origin) return false;
  return isLoopbackName(url.hostname);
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
