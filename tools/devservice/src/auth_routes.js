// /auth/*: verification codes, registration, sign-in by password digest or phone code, password
// reset and token verification. Failures answer { success: false, error: <key> } with the page's
// translation keys; no failure uses 401 or 403 except a bad token, because the page signs the user
// out on those.
import { hashPassword, verifyPassword } from "./passwords.js";
import { publicUser } from "./auth_tokens.js";
import { isEmail, isPhone, isPasswordDigest, isNonEmptyString } from "./validation.js";

const SCENES = new Set(["login", "register", "reset"]);
const MINUTE = 60 * 1000;
export const LOGIN_FAILURES_PER_MINUTE = 5;
export const RESETS_PER_QUARTER_HOUR = 5;
export const SENDS_PER_ADDRESS_PER_HOUR = 30;

const fail = (status, error) => ({ status, body: { success: false, error } });
const ok = (extra = {}) => ({ status: 200, body: { success: true, ...extra } });

function checkTargetFormat(type, target) {
  if (type === "email" && !isEmail(target)) return fail(400, "error.invalid_email_format");
  if (type === "phone" && !isPhone(target)) return fail(400, "error.invalid_phone_format");
  return null;
}

function checkChannel(type) {
  return type === "email" || type === "phone" ? null : fail(400, "Unsupported account type");
}

export function authRoutes({ store, codes, tokens, limiter }) {
  async function sendCode({ body, ip }) {
    const { type, target, scene } = body;
    const badChannel = checkChannel(type);
    if (badChannel) return badChannel;
    if (!isNonEmptyString(target)) return fail(400, "error.empty_target");
    const badFormat = checkTargetFormat(type, target);
    if (badFormat) return badFormat;
    if (!SCENES.has(scene)) return fail(400, "Unsupported scene");
    const existing = store.findAccount(target);
    if (scene === "register" && existing) return fail(409, "error.account_exists");
    // A phone login may create its account; every other login or reset needs one.
    const mayCreate = scene === "login" && type === "phone";
    if (scene !== "register" && !existing && !mayCreate) return fail(404, "error.account_unregistered");
    if (!limiter.allows(`send:${ip}`, SENDS_PER_ADDRESS_PER_HOUR, 60 * MINUTE)) {
      return fail(429, "error.sms_too_frequent");
    }
    const issued = codes.issue(type, target, scene);
    if (issued.error) return fail(issued.status, issued.error);
    limiter.record(`send:${ip}`);
    return ok();
  }

  function loginAllowed(account, ip) {
    return (
      limiter.allows(`login:${account}`, LOGIN_FAILURES_PER_MINUTE, MINUTE) &&
      limiter.allows(`login-ip:${ip}`, LOGIN_FAILURES_PER_MINUTE * 4, MINUTE)
    );
  }

  function loginFailed(account, ip, status, error) {
    limiter.record(`login:${account}`);
    limiter.record(`login-ip:${ip}`);
    return fail(status, error);
  }

  // Counts a password attempt as failed before the password is checked: the check waits for a
  // slow hash, and attempts that arrive meanwhile must already see this one. The attempt is taken
  // back when it turns out not to be a wrong guess.
  function beginPasswordAttempt(account, ip) {
    const accountAt = limiter.record(`login:${account}`);
    const ipAt = limiter.record(`login-ip:${ip}`);
    return {
      notAGuess() {
        limiter.forget(`login:${account}`, accountAt);
        limiter.forget(`login-ip:${ip}`, ipAt);
      },
      succeeded() {
        limiter.clear(`login:${account}`);
        limiter.forget(`login-ip:${ip}`, ipAt);
      },
    };
  }

  function signedIn(account) {
    return ok({ token: tokens.issue(account), user: publicUser(account) });
  }

  async function login({ body, ip, now }) {
    const { type, account } = body;
    const badChannel = checkChannel(type);
    if (badChannel) return badChannel;
    if (!isNonEmptyString(account)) return fail(400, "error.empty_account");
    if (!loginAllowed(account, ip)) return fail(429, "error.login_too_frequent");

    if (type === "phone") {
      if (!isNonEmptyString(body.code)) return fail(400, "error.empty_code");
      if (!isPhone(account)) return fail(400, "error.invalid_phone_format");
      if (!codes.consume(account, "login", body.code)) {
        return loginFailed(account, ip, 400, "error.invalid_code");
      }
      const user =
        store.findAccount(account) ||
        store.createAccount({ account, channel: "phone", passwordHash: null, now: now() }) ||
        store.findAccount(account);
      if (user.banned) return fail(423, "error.account_banned");
      limiter.clear(`login:${account}`);
      return signedIn(user);
    }

    // The account field of the email tab takes an email address or a phone number.
    if (!isNonEmptyString(body.password)) return fail(400, "error.empty_password");
    const attempt = beginPasswordAttempt(account, ip);
    const user = store.findAccount(account);
    if (!user) return fail(404, "error.account_unregistered");
    if (user.banned || !user.passwordHash) {
      attempt.notAGuess();
      return fail(user.banned ? 423 : 400, user.banned ? "error.account_banned" : "error.no_password_set");
    }
    const matches = isPasswordDigest(body.password) && (await verifyPassword(body.password, user.passwordHash));
    if (!matches) return fail(400, "error.wrong_password");
    attempt.succeeded();
    return signedIn(user);
  }

  async function register({ body, now }) {
    const { type, target, code, password } = body;
    const badChannel = checkChannel(type);
    if (badChannel) return badChannel;
    if (![target, code, password].every((v) => typeof v === "string")) {
      return fail(400, "error.missing_register_details");
    }
    if (target === "") return fail(400, "error.empty_target");
    if (code === "") return fail(400, "error.empty_code");
    if (password === "") return fail(400, "error.empty_password");
    const badFormat = checkTargetFormat(type, target);
    if (badFormat) return badFormat;
    if (!isPasswordDigest(password)) return fail(400, "Password must arrive as a SHA-256 digest");
    if (store.findAccount(target)) return fail(409, "error.account_exists");
    if (!codes.consume(target, "register", code)) return fail(400, "error.invalid_code");
    const passwordHash = await hashPassword(password);
    const created = store.createAccount({ account: target, channel: type, passwordHash, now: now() });
    if (!created) return fail(409, "error.account_exists");
    return ok();
  }

  async function resetPassword({ body }) {
    const { type, target, code, newPassword } = body;
    const badChannel = checkChannel(type);
    if (badChannel) return badChannel;
    if (![target, code, newPassword].every((v) => typeof v === "string")) {
      return fail(400, "error.missing_reset_details");
    }
    if (target === "") return fail(400, "error.empty_target");
    if (code === "") return fail(400, "error.empty_code");
    if (newPassword === "") return fail(400, "error.empty_password");
    if (!isPasswordDigest(newPassword)) return fail(400, "Password must arrive as a SHA-256 digest");
    if (!limiter.allows(`reset:${target}`, RESETS_PER_QUARTER_HOUR, 15 * MINUTE)) {
      return fail(429, "error.reset_too_frequent");
    }
    limiter.record(`reset:${target}`);
    const user = store.findAccount(target);
    if (!user) return fail(404, "error.account_unregistered");
    if (!codes.consume(target, "reset", code)) return fail(400, "error.invalid_code");
    store.setPassword(user.id, await hashPassword(newPassword));
    return ok();
  }

  async function verify({ req }) {
    const auth = tokens.authenticate(req);
    if (auth.error) return fail(401, auth.error);
    return ok({ user: publicUser(auth.account) });
  }

  return {
    "POST /auth/send-code": sendCode,
    "POST /auth/login": login,
    "POST /auth/register": register,
    "POST /auth/reset-password": resetPassword,
    "GET /auth/verify": verify,
  };
}
