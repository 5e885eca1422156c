// Sign-in tokens: JSON Web Tokens signed with HMAC-SHA256, carrying an expiry.
import crypto from "node:crypto";

const HEADER = { alg: "HS256", typ: "JWT" };

function base64url(data) {
  return Buffer.from(data).toString("base64url");
}

function signature(secret, signingInput) {
  return crypto.createHmac("sha256", secret).update(signingInput).digest();
}

export function signToken(claims, secret) {
  const signingInput = `${base64url(JSON.stringify(HEADER))}.${base64url(JSON.stringify(claims))}`;
  return `${signingInput}.${signature(secret, signingInput).toString("base64url")}`;
}

// Returns { claims } for a well-signed, unexpired token, else { error }.
export function verifyToken(token, secret, nowMs) {
  if (typeof token !== "string") return { error: "missing token" };
  const parts = token.split(".");
  if (parts.length !== 3) return { error: "malformed token" };
  const [headerPart, payloadPart, signaturePart] = parts;
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(headerPart, "base64url").toString("utf8"));
    claims = JSON.parse(Buffer.from(payloadPart, "base64url").toString("utf8"));
  } catch {
    return { error: "malformed token" };
  }
  // Only the one algorithm the service signs with; "none" and friends are refused.
  if (!header || header.alg !== HEADER.alg) return { error: "unexpected algorithm" };
  const expected = signature(secret, `${headerPart}.${payloadPart}`);
  const given = Buffer.from(signaturePart, "base64url");
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    return { error: "bad signature" };
  }
  if (!claims || typeof claims !== "object" || typeof claims.exp !== "number") {
    return { error: "missing expiry" };
  }
  if (nowMs >= claims.exp * 1000) return { error: "token expired" };
  return { claims };
}
