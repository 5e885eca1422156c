import { AlertTriangle, ArrowUpCircle, Cpu, Download, Loader2, LogOut, Play, RotateCcw, Sparkles } from "lucide-react";
import { useState } from "react";
import { launchModel, type Banner } from "../flow/launchModel";
import { textLanguage } from "../i18n/language";
import { useAppContext } from "../state/appContext";
import { StereoMark } from "./auth/HeroArt";
import { NoticeDialog } from "./NoticeDialog";
import { ViewHeading } from "./ViewHeading";

export function LaunchView() {
  const { t, lang, nativeState, resolvedUpdate, flow, user, launchApply } = useAppContext();
  const [noticeOpen, setNoticeOpen] = useState(false);
  const model = launchModel(nativeState, resolvedUpdate, t, lang);
  const applying = launchApply === "applying";
  const running = Boolean(nativeState.engineRunning);
  const launching = Boolean(nativeState.isLaunching);

  const onBanner = (banner: Banner) => {
    if (running) {
      setNoticeOpen(true);
      return;
    }
    if (banner.action === "applyUpdate") flow.applyFromLaunchView();
    else flow.navigateToUpdate();
  };

  const account = typeof user?.email === "string" ? user.email : typeof user?.phone === "string" ? user.phone : typeof user?.username === "string" ? user.username : "";

  return (
    <section data-view="launch" aria-labelledby="launch-title" className="relative flex h-full flex-col px-12 pb-6 pt-8">
      <StereoMark className="pointer-events-none absolute left-1/2 top-1/2 h-[380px] w-[380px] -translate-x-1/2 -translate-y-[46%] opacity-60" />
      <div className="relative flex items-start justify-between">
        <div>
          <p className="eyebrow" lang={textLanguage("label.engine_brand", lang)}>
            {t("label.engine_brand")}
          </p>
          <ViewHeading id="launch-title" lang={textLanguage("hero.title", lang)} className="mt-2 font-display text-5xl font-bold tracking-tight text-white">
            {t("hero.title")}
          </ViewHeading>
          <p className="mt-2 max-w-sm text-sm text-slate-400">{t("hero.subtitle")}</p>
          {account && <p className="mt-1 text-xs text-slate-500">{account}</p>}
        </div>
        <button type="button" className="btn-ghost" disabled={model.busy || applying} onClick={() => flow.onLogout()}>
          <LogOut size={16} aria-hidden />
          {t("btn.logout")}
        </button>
      </div>

      <div className="relative mt-6 flex flex-col gap-3" aria-live="polite">
          {model.banners.map((banner) => (
            <div
              key={banner.id}
              data-testid={`banner-${banner.id}`}
              className={`enter-drop flex items-center justify-between gap-4 rounded-xl border px-5 py-3.5 backdrop-blur-md ${
                banner.id === "mandatory" ? "border-amber-400/35 bg-amber-400/10" : "border-accent-400/25 bg-accent-500/10"
              }`}
            >
              <div className="flex items-center gap-3 text-sm text-slate-100">
                {banner.id === "engine_ready" ? (
                  <Sparkles size={18} className="shrink-0 text-accent-300" aria-hidden />
                ) : (
                  <ArrowUpCircle size={18} className={`shrink-0 ${banner.id === "mandatory" ? "text-amber-300" : "text-accent-300"}`} aria-hidden />
                )}
                <span lang={banner.textLang}>{banner.text}</span>
              </div>
              <button
                type="button"
                lang={banner.buttonLang}
                className="btn-ghost shrink-0 whitespace-nowrap !py-2 text-sm"
                disabled={banner.action === "applyUpdate" && applying}
                onClick={() => onBanner(banner)}
              >
                {banner.action === "applyUpdate" && applying ? <Loader2 size={15} className="animate-spin" aria-hidden /> : <Download size={15} aria-hidden />}
                {banner.buttonLabel}
              </button>
            </div>
          ))}
        {launchApply === "failed" && (
          <div data-testid="apply-failed" role="alert" className="flex items-center justify-between gap-4 rounded-xl border border-red-400/30 bg-red-500/10 px-5 py-3.5">
            <div className="flex items-center gap-3 text-sm text-red-100">
              <AlertTriangle size={18} className="shrink-0 text-red-300" aria-hidden />
              <span>{t("tip.apply_failed_running")}</span>
            </div>
            <button type="button" className="btn-ghost shrink-0 whitespace-nowrap !py-2 text-sm" disabled={running} onClick={() => flow.applyFromLaunchView()}>
              <RotateCcw size={15} aria-hidden />
              {running ? t("btn.stop_engine_first") : t("btn.retry_apply")}
            </button>
          </div>
        )}
      </div>

      <div className="relative mt-auto flex items-end justify-between gap-8">
        <div className="panel flex items-center gap-4 px-5 py-4">
          <span className="flex h-11 w-11 items-center justify-center rounded-xl bg-accent-500/15 text-accent-300">
            <Cpu size={22} aria-hidden />
          </span>
          <div>
            <p className="text-xs uppercase tracking-[0.14em] text-slate-400" lang={nativeState.gpuVendor ? undefined : textLanguage("label.gpu", lang)}>
              {nativeState.gpuVendor || t("label.gpu")}
            </p>
            <p className="font-medium text-white">{nativeState.gpuModel || "—"}</p>
          </div>
        </div>
        <div className="flex flex-col items-end">
          <div className="mb-3 flex items-center gap-2 text-sm text-slate-300" data-testid="launch-status" role="status">
            <span
              aria-hidden
              className={`h-2 w-2 rounded-full ${running ? "bg-emerald-400 shadow-[0_0_10px_rgba(52,211,153,0.8)]" : launching ? "animate-pulse bg-amber-300" : "bg-accent-400"}`}
            />
            <span lang={model.statusLang}>{model.statusText}</span>
          </div>
          <button
            type="button"
            data-testid="launch-button"
            lang={model.launchLang}
            disabled={model.busy || applying}
            onClick={() => flow.onLaunchEngine()}
            className="btn-primary h-16 min-w-[260px] !rounded-2xl text-xl"
          >
            {launching ? <Loader2 size={22} className="animate-spin" aria-hidden /> : <Play size={22} aria-hidden />}
            {model.launchLabel}
          </button>
        </div>
      </div>

      <footer lang={model.versionLang} className="relative mt-6 flex gap-6 border-t border-white/5 pt-3 font-mono text-xs text-slate-400">
        <span>{model.launcherVersionText}</span>
        <span>{model.engineVersionText}</span>
      </footer>

      {noticeOpen && (
        <NoticeDialog
          title={t("title.warning")}
          text={t("tip.stop_engine_to_update")}
          buttonLabel={t("btn.confirm")}
          onClose={() => setNoticeOpen(false)}
        />
      )}
    </section>
  );
}
