// The sign-in view's requests. Each returns what the form shows next: an
// error or information text (a translation key or a server message).

import { errorText, postJson } from "../../api/apiClient";
import type { UserRecord } from "../../api/authService";
import { passwordDigest } from "../../api/passwordDigest";

export type Channel = "email" | "phone";
export type FormMode = "login" | "register" | "reset";

export interface FormFields {
  account: string;
  phone: string;
  code: string;
  password: string;
  newPassword: string;
}

export type ActionOutcome =
  | { ok: true; info?: string; user?: UserRecord; token?: string; digest?: string }
  | { ok: false; error: string };

export function targetOf(channel: Channel, fields: FormFields): string {
  return channel === "email" ? fields.account : fields.phone;
}

export async function sendCode(channel: Channel, fields: FormFields, lang: string, scene: FormMode): Promise<ActionOutcome> {
  const target = targetOf(channel, fields);
  if (!target) return { ok: false, error: channel === "email" ? "error.enter_email" : "error.enter_phone" };
  try {
    await postJson("/auth/send-code", { type: channel, target, lang, scene });
    return { ok: true, info: "tip.code_sent" };
  } catch (error) {
    return { ok: false, error: errorText(error) || "error.send_code_failed" };
  }
}

export async function login(channel: Channel, fields: FormFields): Promise<ActionOutcome> {
  let body: Record<string, string>;
  if (channel === "email") {
    if (!fields.account || !fields.password) return { ok: false, error: "error.enter_account_pass" };
    body = { type: "email", account: fields.account, password: await passwordDigest(fields.password, fields.account) };
  } else {
    if (!fields.phone || !fields.code) return { ok: false, error: "error.enter_phone_code" };
    body = { type: "phone", account: fields.phone, code: fields.code };
  }
  try {
    const response = await postJson<{ user?: UserRecord; token?: string }>("/auth/login", body);
    if (!response || typeof response.token !== "string" || !response.token) {
      // A success without a token cannot sign anyone in.
      return { ok: false, error: channel === "email" ? "error.login_failed_email" : "error.login_failed_phone" };
    }
    return { ok: true, user: response.user ?? {}, token: response.token };
  } catch (error) {
    return { ok: false, error: errorText(error) || (channel === "email" ? "error.login_failed_email" : "error.login_failed_phone") };
  }
}

export async function register(channel: Channel, fields: FormFields): Promise<ActionOutcome> {
  const target = targetOf(channel, fields);
  if (!target || !fields.code || !fields.password) return { ok: false, error: "error.enter_all" };
  try {
    const password = await passwordDigest(fields.password, target);
    await postJson("/auth/register", { type: channel, target, code: fields.code, password });
    return { ok: true, info: "tip.register_success" };
  } catch (error) {
    return { ok: false, error: errorText(error) || "error.register_failed" };
  }
}

export async function resetPassword(channel: Channel, fields: FormFields): Promise<ActionOutcome> {
  const target = targetOf(channel, fields);
  if (!target || !fields.code || !fields.newPassword) return { ok: false, error: "error.enter_all" };
  try {
    const digest = await passwordDigest(fields.newPassword, target);
    await postJson("/auth/reset-password", { type: channel, target, code: fields.code, newPassword: digest });
    return { ok: true, info: "tip.reset_success", digest };
  } catch (error) {
    return { ok: false, error: errorText(error) || "error.reset_failed" };
  }
}
