import { AlertOctagon, LogOut, RefreshCw } from "lucide-react";
import { errorViewMessage, isPermanentError } from "../flow/errorMessage";
import { isTranslationKey, languageOfText } from "../i18n/language";
import { useAppContext } from "../state/appContext";
import { ViewHeading } from "./ViewHeading";

export function ErrorView() {
  const { t, lang, flowError, flow } = useAppContext();
  const message = errorViewMessage(flowError, t, (text) => isTranslationKey(lang, text));
  const gpu = flowError?.detectedGpu;

  return (
    <section data-view="error" aria-labelledby="error-title" className="flex h-full items-center justify-center px-10">
      <div className="panel w-[560px] p-8">
        <div className="flex items-center gap-4">
          <span className="flex h-12 w-12 items-center justify-center rounded-2xl bg-red-500/15 text-red-300">
            <AlertOctagon size={24} aria-hidden />
          </span>
          <ViewHeading id="error-title" className="font-display text-2xl font-bold text-white">
            {t("title.error")}
          </ViewHeading>
        </div>
        <p data-testid="error-message" role="alert" lang={languageOfText(message)} className="mt-5 text-[15px] leading-relaxed text-slate-300">
          {message}
        </p>
        {gpu && (
          <div data-testid="detected-hardware" className="mt-6 rounded-xl border border-white/10 bg-black/25 p-4">
            <p className="eyebrow">{t("label.detected_hardware")}</p>
            <dl className="mt-3 grid grid-cols-[auto_1fr] gap-x-6 gap-y-1.5 text-sm">
              <dt className="text-slate-400">{t("label.vendor")}</dt>
              <dd className="text-white">{gpu.vendor}</dd>
              <dt className="text-slate-400">{t("label.model")}</dt>
              <dd className="text-white">{gpu.model}</dd>
              {gpu.smArch !== undefined && gpu.smArch !== null && (
                <>
                  <dt className="text-slate-400">{t("label.sm_arch")}</dt>
                  <dd className="font-mono text-white">{String(gpu.smArch)}</dd>
                </>
              )}
            </dl>
          </div>
        )}
        <div className="mt-8 flex justify-end gap-3">
          <button type="button" className="btn-ghost" onClick={() => flow.onLogout()}>
            <LogOut size={16} aria-hidden />
            {t("btn.logout")}
          </button>
          {!isPermanentError(flowError) && (
            <button type="button" className="btn-primary" onClick={() => void flow.onRetry()}>
              <RefreshCw size={16} aria-hidden />
              {t("btn.retry")}
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
