import type { Translate } from "../i18n/language";

const PHASES: Readonly<Record<string, { key: string; percent: number }>> = {
  verifying_token: { key: "status.verifying", percent: 15 },
  checking_environment: { key: "status.gpu", percent: 40 },
  checking_launcher_version: { key: "status.checking_launcher", percent: 70 },
  checking_engine_version: { key: "status.checking_engine", percent: 90 },
  done: { key: "status.validated", percent: 100 },
};

export interface ScanningStatus {
  text: string;
  percent: number;
  integrityLine: string;
}

export function scanningStatus(phase: string, gpuModel: string | undefined, t: Translate): ScanningStatus {
  const entry = PHASES[phase] ?? { key: "status.sweep", percent: 0 };
  return {
    text: t(entry.key),
    percent: entry.percent,
    integrityLine: `${t("label.integrity")}: ${entry.percent}% | ${gpuModel || t("label.hardware_scan")}`,
  };
}
