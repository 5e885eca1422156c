// The service's own secret, made once and kept in the store so that it survives restarts. Each
// use gets a key of its own derived from it.
import crypto from "node:crypto";

export function serverSecret(store) {
  return store.getOrCreateSetting("jwt_secret", () => crypto.randomBytes(32).toString("hex"));
}

export function keyFor(secret, purpose) {
  return crypto.createHmac("sha256", secret).update(purpose).digest();
}
