// Sign-in view: hero on the left, the login / register / reset form on the right.

import { KeyRound, Loader2, Lock, Mail, ShieldCheck, Smartphone } from "lucide-react";
import { useEffect, useMemo, useState, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import { isTranslationKey, languageOfText, textLanguage, type Lang } from "../../i18n/language";
import { ViewHeading } from "../ViewHeading";
import { useAppContext } from "../../state/appContext";
import { login, register, resetPassword, sendCode, targetOf, type Channel, type FormFields, type FormMode } from "./authActions";
import { CodeCountdown, sendCodeLabel } from "./codeCountdown";
import { HeroArt } from "./HeroArt";

const EMPTY_FIELDS: FormFields = { account: "", phone: "", code: "", password: "", newPassword: "" };

const CHANNELS: Channel[] = ["email", "phone"];

const HEADINGS: Record<FormMode, string> = { login: "title.access", register: "title.register", reset: "title.reset" };

export function AuthView() {
  const { t, lang, flow, bridge, timers } = useAppContext();
  const [mode, setMode] = useState<FormMode>("login");
  const [channel, setChannel] = useState<Channel>("email");
  const [fields, setFields] = useState<FormFields>(EMPTY_FIELDS);
  const [error, setError] = useState("");
  const [info, setInfo] = useState("");
  const [busy, setBusy] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(0);
  const countdown = useMemo(() => new CodeCountdown(timers, setSecondsLeft), [timers]);
  useEffect(() => () => countdown.stop(), [countdown]);

  const setField = (name: keyof FormFields) => (value: string) => setFields((f) => ({ ...f, [name]: value }));
  const switchMode = (next: FormMode) => {
    setMode(next);
    setError("");
    setInfo("");
  };

  // Arrow keys move between the sign-in channels as in any tab list.
  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = CHANNELS.indexOf(channel);
    const next =
      event.key === "ArrowRight" || event.key === "ArrowDown"
        ? CHANNELS[(index + 1) % CHANNELS.length]
        : event.key === "ArrowLeft" || event.key === "ArrowUp"
          ? CHANNELS[(index + CHANNELS.length - 1) % CHANNELS.length]
          : event.key === "Home"
            ? CHANNELS[0]
            : event.key === "End"
              ? CHANNELS[CHANNELS.length - 1]
              : null;
    if (!next || busy) return;
    event.preventDefault();
    setChannel(next);
    document.getElementById(`auth-tab-${next}`)?.focus();
  };

  const needsCode = mode !== "login" || channel === "phone";
  const needsPassword = (mode === "login" && channel === "email") || mode === "register";

  const onSendCode = async () => {
    setError("");
    setInfo("");
    setBusy(true);
    const outcome = await sendCode(channel, fields, lang, mode);
    setBusy(false);
    if (!outcome.ok) return setError(outcome.error);
    setInfo(outcome.info ?? "");
    countdown.start();
    bridge.send("sendVerificationCode", { type: channel, target: targetOf(channel, fields) });
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError("");
    setInfo("");
    setBusy(true);
    if (mode === "login") {
      const outcome = await login(channel, fields);
      setBusy(false);
      if (!outcome.ok) return setError(outcome.error);
      void flow.onLoginSuccess(outcome.user ?? {}, outcome.token ?? "");
      return;
    }
    if (mode === "register") {
      const outcome = await register(channel, fields);
      setBusy(false);
      if (!outcome.ok) return setError(outcome.error);
      setMode("login");
      setFields((f) => ({ ...f, password: "", code: "" }));
      setInfo(outcome.info ?? "");
      return;
    }
    const outcome = await resetPassword(channel, fields);
    setBusy(false);
    if (!outcome.ok) return setError(outcome.error);
    setMode("login");
    setFields((f) => ({ ...f, password: "", code: "", newPassword: "" }));
    setInfo(outcome.info ?? "");
    bridge.send("resetPassword", { type: channel, target: targetOf(channel, fields), code: fields.code, newPassword: outcome.digest });
  };

  const submitLabel = busy
    ? t(mode === "login" ? "status.verifying_text" : "status.submitting_text")
    : t(mode === "login" ? "btn.login" : mode === "register" ? "btn.submit_register" : "btn.submit_reset");

  return (
    <section data-view="auth" className="flex h-full">
      <div className="relative hidden w-[52%] flex-col justify-end overflow-hidden border-r border-white/5 p-12 md:flex">
        <HeroArt />
        <div className="relative">
          <p className="eyebrow">{t("hero.subtitle")}</p>
          <p lang={textLanguage("hero.title", lang)} className="mt-3 bg-gradient-to-r from-white via-accent-300 to-violet-300 bg-clip-text font-display text-6xl font-bold tracking-tight text-transparent">
            {t("hero.title")}
          </p>
          <p className="mt-5 max-w-md text-[15px] leading-relaxed text-slate-300">{t("hero.desc")}</p>
        </div>
      </div>

      <div className="flex flex-1 items-center justify-center px-10">
        <form noValidate onSubmit={onSubmit} aria-labelledby="auth-heading" className="enter-rise panel w-full max-w-[400px] p-8">
          <div className="flex items-center gap-3">
            <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-500/15 text-accent-300">
              <ShieldCheck size={20} aria-hidden />
            </span>
            <ViewHeading id="auth-heading" className="font-display text-2xl font-bold text-white">
              {t(HEADINGS[mode])}
            </ViewHeading>
          </div>

          {mode === "login" && (
            <div role="tablist" aria-label={t("title.access")} className="mt-6 grid grid-cols-2 gap-1 rounded-xl bg-black/30 p-1" onKeyDown={onTabKey}>
              {CHANNELS.map((c) => (
                <button
                  key={c}
                  id={`auth-tab-${c}`}
                  type="button"
                  role="tab"
                  aria-selected={channel === c}
                  aria-controls="auth-channel-panel"
                  tabIndex={channel === c ? 0 : -1}
                  disabled={busy}
                  onClick={() => setChannel(c)}
                  className={`flex items-center justify-center gap-2 rounded-lg py-2 text-sm font-medium transition-colors ${
                    channel === c ? "bg-ink-700 text-white shadow" : "text-slate-400 hover:text-slate-200"
                  }`}
                >
                  {c === "email" ? <Mail size={15} aria-hidden /> : <Smartphone size={15} aria-hidden />}
                  {t(c === "email" ? "tab.email" : "tab.phone")}
                </button>
              ))}
            </div>
          )}

          <div
            className="mt-6 space-y-4"
            id="auth-channel-panel"
            role={mode === "login" ? "tabpanel" : undefined}
            aria-labelledby={mode === "login" ? `auth-tab-${channel}` : undefined}
          >
            {channel === "email" ? (
              <Field id="auth-account" label={t("label.email")} icon={<Mail size={16} aria-hidden />}>
                <input id="auth-account" className="field pl-10" type="text" autoComplete="username" placeholder={t("placeholder.account")} value={fields.account} disabled={busy} onChange={(e) => setField("account")(e.target.value)} />
              </Field>
            ) : (
              <Field id="auth-phone" label={t("label.phone")} icon={<Smartphone size={16} aria-hidden />}>
                <input id="auth-phone" className="field pl-10" type="tel" autoComplete="tel" placeholder={t("placeholder.phone")} value={fields.phone} disabled={busy} onChange={(e) => setField("phone")(e.target.value)} />
              </Field>
            )}
            {needsCode && (
              <div>
                <label htmlFor="auth-code" className="mb-1.5 block text-xs font-medium text-slate-300">
                  {t("label.code")}
                </label>
                <div className="flex gap-2">
                  <input id="auth-code" className="field" type="text" inputMode="numeric" autoComplete="one-time-code" value={fields.code} disabled={busy} onChange={(e) => setField("code")(e.target.value)} />
                  <button type="button" data-testid="send-code" className="btn-ghost w-32 shrink-0 text-sm" disabled={busy || secondsLeft > 0} onClick={() => void onSendCode()}>
                    {sendCodeLabel(secondsLeft, t("btn.send_code"))}
                  </button>
                </div>
              </div>
            )}
            {needsPassword && (
              <Field id="auth-password" label={t("label.password")} icon={<Lock size={16} aria-hidden />}>
                <input id="auth-password" className="field pl-10" type="password" autoComplete={mode === "register" ? "new-password" : "current-password"} placeholder={t("placeholder.password")} value={fields.password} disabled={busy} onChange={(e) => setField("password")(e.target.value)} />
              </Field>
            )}
            {mode === "reset" && (
              <Field id="auth-new-password" label={t("label.new_password")} icon={<KeyRound size={16} aria-hidden />}>
                <input id="auth-new-password" className="field pl-10" type="password" autoComplete="new-password" placeholder={t("placeholder.new_password")} value={fields.newPassword} disabled={busy} onChange={(e) => setField("newPassword")(e.target.value)} />
              </Field>
            )}
          </div>

          <div className="min-h-[44px] pt-3" aria-live="polite">
              {error && (
                <p key={`e-${error}`} data-testid="auth-error" role="alert" lang={messageLanguage(error, lang)} className="enter-fade text-sm text-red-300">
                  {t(error)}
                </p>
              )}
              {!error && info && (
                <p key={`i-${info}`} data-testid="auth-info" lang={messageLanguage(info, lang)} className="enter-fade text-sm text-emerald-300">
                  {t(info)}
                </p>
              )}
          </div>

          <button type="submit" data-testid="auth-submit" className="btn-primary w-full" disabled={busy}>
            {busy && <Loader2 size={16} className="animate-spin" aria-hidden />}
            {submitLabel}
          </button>

          <div className="mt-5 flex flex-col items-center gap-2 text-sm">
            {mode === "login" ? (
              <>
                <p className="text-slate-400">
                  {t("tip.no_account")}{" "}
                  <button type="button" className="font-medium text-accent-300 underline-offset-4 hover:underline" disabled={busy} onClick={() => switchMode("register")}>
                    {t("btn.register")}
                  </button>
                </p>
                <button type="button" className="text-slate-400 underline-offset-4 hover:text-white hover:underline" disabled={busy} onClick={() => switchMode("reset")}>
                  {t("btn.forgot")}
                </button>
              </>
            ) : (
              <button type="button" className="text-accent-300 underline-offset-4 hover:underline" disabled={busy} onClick={() => switchMode("login")}>
                {t("btn.back_login")}
              </button>
            )}
          </div>
        </form>
      </div>
    </section>
  );
}

// A message is a key of the tables or a text from elsewhere (the page's own
// request failure, the server's words), shown as written.
function messageLanguage(message: string, lang: Lang): Lang {
  return isTranslationKey(lang, message) ? textLanguage(message, lang) : languageOfText(message);
}

function Field(props: { id: string; label: string; icon: ReactNode; children: ReactNode }) {
  return (
    <div>
      <label htmlFor={props.id} className="mb-1.5 block text-xs font-medium text-slate-300">
        {props.label}
      </label>
      <div className="relative">
        <span className="pointer-events-none absolute left-3.5 top-1/2 -translate-y-1/2 text-slate-500">{props.icon}</span>
        {props.children}
      </div>
    </div>
  );
}
