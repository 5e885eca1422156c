// Issues sign-in tokens and turns the Authorization header of a request back into an account.
import { signToken, verifyToken } from "./jwt.js";
import { bearerToken } from "./http_util.js";

export class AuthTokens {
  // secret: the service's own, kept in the store so that tokens stay valid across restarts.
  constructor({ store, now, ttlSeconds, secret }) {
    this.store = store;
    this.now = now;
    this.ttlSeconds = ttlSeconds;
    this.secret = secret;
  }

  issue(account) {
    const iat = Math.floor(this.now() / 1000);
    return signToken(
      { sub: String(account.id), ver: account.tokenVersion, iat, exp: iat + this.ttlSeconds },
      this.secret,
    );
  }

  // Returns { account } for a request with a valid token of an existing, unbanned account whose
  // password has not changed since; otherwise { error }.
  authenticate(req) {
    const token = bearerToken(req);
    if (!token) return { error: "Missing sign-in token" };
    const checked = verifyToken(token, this.secret, this.now());
    if (checked.error) return { error: checked.error === "token expired" ? "Token expired" : "Invalid token" };
    const account = this.store.findAccountById(Number(checked.claims.sub));
    if (!account || account.tokenVersion !== checked.claims.ver) return { error: "Invalid token" };
    if (account.banned) return { error: "error.account_banned" };
    return { account };
  }
}

// The user record the page stores and shows.
export function publicUser(account) {
  return {
    id: account.id,
    account: account.account,
    channel: account.channel,
    email: account.channel === "email" ? account.account : null,
    phone: account.channel === "phone" ? account.account : null,
    hasPassword: Boolean(account.passwordHash),
    createdAt: new Date(account.createdAt).toISOString(),
  };
}
