import { Cpu, ShieldCheck } from "lucide-react";
import { scanningStatus } from "../flow/scanningStatus";
import { useAppContext } from "../state/appContext";
import { ProgressBar } from "./ProgressBar";
import { ViewHeading } from "./ViewHeading";
import { textLanguage } from "../i18n/language";

const RADIUS = 54;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function ScanningView() {
  const { t, lang, startupPhase, nativeState } = useAppContext();
  const status = scanningStatus(startupPhase, nativeState.gpuModel, t);

  return (
    <section data-view="scanning" aria-labelledby="scan-status" className="flex h-full flex-col items-center justify-center px-10">
      <div className="relative flex h-44 w-44 items-center justify-center">
        <div aria-hidden className="ambient-spin absolute inset-0 rounded-full border border-dashed border-accent-400/30" />
        <svg aria-hidden viewBox="0 0 128 128" className="absolute inset-2 -rotate-90">
          <circle cx="64" cy="64" r={RADIUS} fill="none" stroke="rgba(255,255,255,0.06)" strokeWidth="6" />
          <circle
            cx="64"
            cy="64"
            r={RADIUS}
            fill="none"
            stroke="url(#scanGradient)"
            strokeWidth="6"
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            strokeDashoffset={CIRCUMFERENCE * (1 - status.percent / 100)}
            className="scan-arc"
          />
          <defs>
            <linearGradient id="scanGradient" x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" stopColor="#7ee8ff" />
              <stop offset="100%" stopColor="#8b5cf6" />
            </linearGradient>
          </defs>
        </svg>
        <div className="flex flex-col items-center">
          {status.percent >= 100 ? (
            <ShieldCheck size={26} className="text-accent-300" aria-hidden />
          ) : (
            <Cpu size={26} className="text-accent-300" aria-hidden />
          )}
          <span data-testid="scan-percent" className="mt-1 font-display text-3xl font-bold text-white">
            {status.percent}%
          </span>
        </div>
      </div>
      <ViewHeading id="scan-status" className="mt-8 font-display text-xl font-medium text-white">
        <span key={status.text} data-testid="scan-status" role="status" className="enter-rise block">
          {status.text}
        </span>
      </ViewHeading>
      <div className="mt-6 w-[420px]">
        <ProgressBar percent={status.percent} label={status.text} />
      </div>
      <p data-testid="integrity-line" className="mt-4 font-mono text-xs tracking-wider text-slate-400">
        {t("label.integrity")}: {status.percent}% |{" "}
        <span lang={nativeState.gpuModel ? undefined : textLanguage("label.hardware_scan", lang)}>{nativeState.gpuModel || t("label.hardware_scan")}</span>
      </p>
    </section>
  );
}
