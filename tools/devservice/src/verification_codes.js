// Verification codes: six digits, valid for five minutes, good for one use, spent after five
// wrong guesses. Only a keyed digest of each code is stored: a plain digest of six digits is undone
// by trying all million. The code itself goes to the delivery (the stand-in's way of sending it)
// and, in test mode, to the developer endpoint.
import crypto from "node:crypto";

export const CODE_LIFETIME_MS = 5 * 60 * 1000;
export const RESEND_INTERVAL_MS = 60 * 1000;
export const DAILY_SEND_LIMIT = 10;
export const MAX_WRONG_GUESSES = 5;
const DAY_MS = 24 * 3600 * 1000;


function randomSixDigits() {
  return String(crypto.randomInt(0, 1000000)).padStart(6, "0");
}

export class VerificationCodes {
  // key: the secret the digests are keyed with; deliver({ channel, target, scene, code }).
  constructor({ store, now, key, deliver, keepPlainCodes = false, makeCode = randomSixDigits }) {
    this.store = store;
    this.now = now;
    this.key = key;
    this.deliver = deliver;
    this.keepPlainCodes = keepPlainCodes;
    this.makeCode = makeCode;
    this.plainCodes = new Map();
  }

  digestOf(code) {
    return crypto.createHmac("sha256", this.key).update(code).digest("hex");
  }

  // Returns { code } or { status, error } when the target asked too often.
  issue(channel, target, scene) {
    const now = this.now();
    const last = this.store.latestCodeTime(target);
    if (last !== null && now - last < RESEND_INTERVAL_MS) {
      return { status: 429, error: "error.sms_too_frequent" };
    }
    const startOfDay = now - (now % DAY_MS);
    if (this.store.countCodesSince(target, startOfDay) >= DAILY_SEND_LIMIT) {
      return { status: 429, error: "error.daily_send_limit_exceeded" };
    }
    const code = this.makeCode();
    this.store.addVerificationCode({
      channel,
      target,
      scene,
      codeHash: this.digestOf(code),
      now,
      expiresAt: now + CODE_LIFETIME_MS,
    });
    if (this.keepPlainCodes) this.plainCodes.set(`${scene}\n${target}`, code);
    this.deliver({ channel, target, scene, code });
    return { code };
  }

  // True when code is the live code of the target and scene; a correct code is spent.
  consume(target, scene, code) {
    if (typeof code !== "string" || code === "") return false;
    const active = this.store.activeCode(target, scene, this.now());
    if (!active) return false;
    const given = Buffer.from(this.digestOf(code.trim()), "hex");
    const expected = Buffer.from(active.codeHash, "hex");
    if (!crypto.timingSafeEqual(given, expected)) {
      this.store.recordWrongCode(active.id, MAX_WRONG_GUESSES);
      return false;
    }
    this.store.markCodeUsed(active.id);
    this.plainCodes.delete(`${scene}\n${target}`);
    return true;
  }

  // The last code sent to target for scene, kept only in test mode.
  lastPlainCode(target, scene) {
    return this.plainCodes.get(`${scene}\n${target}`) || null;
  }
}
