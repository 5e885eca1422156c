import { AlertTriangle, CheckCircle2, Download, Gauge, Loader2, Package, RefreshCw, RotateCcw } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";
import { useAppContext } from "../state/appContext";
import { isApplyFailure, updateFailureLanguage, updateFailureText } from "../update/failureText";
import { notesForLanguage } from "../update/releaseNotes";
import { formatDownloaded, formatPackageSize } from "../update/sizes";
import { DOWNLOAD_LINK_FAILURE, UpdateSession, type UpdateFailure, type UpdateScreen } from "../update/updateSession";
import { isTranslationKey, languageOfText, textLanguage, type Lang } from "../i18n/language";
import { ViewHeading } from "./ViewHeading";
import type { ResolvedUpdate } from "../release/types";
import { ProgressBar } from "./ProgressBar";
import { ReleaseNotes } from "./ReleaseNotes";

export function UpdateView() {
  const { resolvedUpdate } = useAppContext();
  if (!resolvedUpdate) return <section data-view="update" className="h-full" />;
  // A new release (or the same release as another package) starts afresh.
  return <UpdatePanel key={`${resolvedUpdate.versionId}:${resolvedUpdate.isDelta}`} update={resolvedUpdate} />;
}

// A failed download-address request shows the service's error key
// translated, or the fixed English text of a request that gave no address;
// any other text is shown as written, in the language it is written in.
function failureMessage(failure: UpdateFailure | null, t: (key: string) => string, lang: Lang): { text: string; lang: Lang } {
  if (!failure) return { text: "", lang };
  if (failure.source === "host") return { text: updateFailureText(failure.updateError, t), lang: updateFailureLanguage(failure.updateError, lang) };
  const key = failure.text === DOWNLOAD_LINK_FAILURE ? "tip.download_link_failed" : failure.text;
  return { text: t(key), lang: isTranslationKey(lang, key) ? textLanguage(key, lang) : languageOfText(key) };
}

const HEADINGS: Partial<Record<UpdateScreen, string>> = {
  downloading: "status.downloading",
  extracting: "status.extracting",
  complete: "status.install_complete",
};

function UpdatePanel({ update }: { update: ResolvedUpdate }) {
  const { t, lang, nativeState, bridge, flow, timers } = useAppContext();
  // One session per mounted panel: the panel is keyed by release and package.
  const [session] = useState(() => new UpdateSession(update, bridge, flow, timers));
  const { screen, failure } = useSyncExternalStore(session.subscribe, session.getSnapshot);

  useEffect(() => {
    session.start();
    return () => session.dispose();
  }, [session]);
  useEffect(() => session.handleState(nativeState), [session, nativeState]);

  const running = Boolean(nativeState.engineRunning);
  const titleKey = update.componentType === "launcher" ? "label.launcher_component" : "label.gpu_variant";
  const title = t(titleKey);
  const titleLang = textLanguage(titleKey, lang);
  const total = formatPackageSize(update.sizeBytes);
  const notes = notesForLanguage(update.changelog, lang);
  const progress = Math.min(Number(nativeState.updateProgress ?? 0), 100);

  const notesBlock = notes ? (
    <div className="mt-6 flex min-h-0 flex-1 flex-col">
      <p className="eyebrow mb-3">
        {t("label.whats_new")} {update.version}
      </p>
      <div className="min-h-0 flex-1 overflow-y-auto rounded-xl border border-white/5 bg-black/25 p-4" tabIndex={0} aria-label={t("label.whats_new")}>
        <ReleaseNotes notes={notes} />
      </div>
    </div>
  ) : null;

  const engineNotice = running ? (
    <p role="note" className="mt-5 flex items-center gap-2 rounded-lg border border-amber-400/30 bg-amber-400/10 px-4 py-2.5 text-sm text-amber-200">
      <AlertTriangle size={16} aria-hidden />
      {t("tip.stop_engine_to_update")}
    </p>
  ) : null;

  let body;
  if (screen === "confirm") {
    body = (
      <>
        <ViewHeading id="update-heading" testId="update-heading" className="font-display text-3xl font-bold text-white">
          {t("status.update_available")}
        </ViewHeading>
        <p data-testid="update-target" className="mt-2 text-lg text-slate-200">
          <span lang={titleLang}>{title}</span> → v{update.version}
        </p>
        {total && (
          <p data-testid="download-size" className="mt-1 flex items-center gap-2 text-sm text-slate-400">
            <Package size={14} aria-hidden />
            {t("label.download_size")}: {total}
          </p>
        )}
        {notesBlock}
        {engineNotice}
        <div className="mt-6 flex justify-end">
          <button type="button" data-testid="update-action" className="btn-primary min-w-[220px]" disabled={running} onClick={() => void session.startDownload()}>
            <Download size={18} aria-hidden />
            {running ? t("btn.stop_engine_first") : t("btn.update_now")}
          </button>
        </div>
      </>
    );
  } else if (screen === "applying") {
    body = (
      <div className="flex flex-1 flex-col items-center justify-center text-center">
        <Loader2 size={44} className="animate-spin text-accent-300" aria-hidden />
        <ViewHeading id="update-heading" testId="update-heading" className="mt-6 font-display text-3xl font-bold text-white">
          {t("status.applying_update")}
        </ViewHeading>
        <p className="mt-3 text-slate-300">{t("tip.launcher_restarting")}</p>
      </div>
    );
  } else if (screen === "error") {
    const applyFailed = failure?.source === "host" && isApplyFailure(failure.updateError);
    const message = failureMessage(failure, t, lang);
    body = (
      <>
        <div className="flex items-center gap-3">
          <span className="flex h-11 w-11 items-center justify-center rounded-2xl bg-red-500/15 text-red-300">
            <AlertTriangle size={22} aria-hidden />
          </span>
          <ViewHeading id="update-heading" testId="update-heading" className="font-display text-3xl font-bold text-white">
            {applyFailed ? t("btn.retry_apply") : t("title.download_failed")}
          </ViewHeading>
        </div>
        <p className="mt-2 text-slate-400">
          <span lang={titleLang}>{title}</span> → v{update.version}
        </p>
        <p data-testid="update-error" role="alert" lang={message.lang} className="mt-5 rounded-xl border border-red-400/25 bg-red-500/10 px-4 py-3 text-[15px] leading-relaxed text-red-100">
          {message.text}
        </p>
        {engineNotice}
        <div className="mt-auto flex justify-end pt-6">
          <button
            type="button"
            data-testid="update-action"
            className="btn-primary min-w-[220px]"
            disabled={running}
            onClick={() => (applyFailed ? session.retryApply() : void session.retryDownload())}
          >
            {applyFailed ? <RotateCcw size={18} aria-hidden /> : <RefreshCw size={18} aria-hidden />}
            {running ? t("btn.stop_engine_first") : applyFailed ? t("btn.retry_apply") : t("btn.retry_download")}
          </button>
        </div>
      </>
    );
  } else {
    const speed = Number(nativeState.updateSpeedMB ?? 0);
    const remaining = Number(nativeState.remainingSeconds ?? 0);
    const line =
      screen === "extracting"
        ? t("status.extracting_files")
        : screen === "complete"
          ? t("status.done")
          : `${speed.toFixed(1)} MB/s • ${remaining.toFixed(0)} ${t("label.remaining")}`;
    const heading = t(HEADINGS[screen] ?? "status.downloading");
    body = (
      <>
        <div className="flex items-center gap-3">
          <span className="flex h-11 w-11 items-center justify-center rounded-2xl bg-accent-500/15 text-accent-300">
            {screen === "complete" ? <CheckCircle2 size={22} aria-hidden /> : <Loader2 size={22} className="animate-spin" aria-hidden />}
          </span>
          <div>
            <ViewHeading id="update-heading" testId="update-heading" className="font-display text-3xl font-bold text-white">
              {heading}
            </ViewHeading>
            <p className="text-slate-400" lang={titleLang}>
              {title}
            </p>
          </div>
        </div>
        <div className="mt-8">
          <div className="mb-2 flex items-end justify-between">
            <span data-testid="update-percent" className="font-display text-4xl font-bold text-white">
              {Math.max(0, Math.round(progress))}%
            </span>
            {screen === "downloading" && total && (
              <span data-testid="downloaded" className="font-mono text-sm text-slate-300">
                {formatDownloaded(progress, update.sizeBytes)} / {total}
              </span>
            )}
          </div>
          <ProgressBar percent={progress} label={heading} />
          <p data-testid="update-line" className="mt-3 flex items-center gap-2 font-mono text-sm text-slate-300">
            {screen === "downloading" && <Gauge size={15} className="text-accent-300" aria-hidden />}
            {line}
          </p>
        </div>
        {notesBlock}
      </>
    );
  }

  return (
    <section data-view="update" data-screen={screen} aria-labelledby="update-heading" className="flex h-full items-center justify-center px-10 py-8">
      <div key={screen} className="enter-rise panel flex max-h-full w-[720px] flex-col p-8">
        {body}
      </div>
    </section>
  );
}
