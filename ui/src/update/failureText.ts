// Texts of the update view's error screen, from the host's updateError.

import { fillPlaceholders, textLanguage, type Lang, type Translate } from "../i18n/language";

export const DISK_SPACE_PREFIX = "DISK_SPACE_ERROR:";
export const GENERIC_DOWNLOAD_FAILURE = "Download failed. Please try again.";

export const DELTA_VALIDATION_FAILED = "delta_validation_failed";
// The host's text for a downloaded package whose SHA-256 is not the published one.
export const PACKAGE_DIGEST_FAILURE = "SHA256 verification failed";

// A delta package that failed its validation or arrived damaged: the full
// package of the same release replaces it.
export function needsFullPackage(updateError: string, isDelta: boolean): boolean {
  if (updateError === DELTA_VALIDATION_FAILED) return true;
  return isDelta && updateError.startsWith(PACKAGE_DIGEST_FAILURE);
}

const APPLY_FAILURE_MARKERS = ["directory swap failed", "apply staging update", "Failed to apply staging update"];

export function isApplyFailure(updateError: string | undefined): boolean {
  const text = updateError ?? "";
  return APPLY_FAILURE_MARKERS.some((marker) => text.includes(marker));
}

// "DISK_SPACE_ERROR:<required MB>:<free MB>"; null when the numbers are unreadable.
function diskSpaceNumbers(updateError: string): { required: number; free: number } | null {
  const parts = updateError.split(":");
  const required = parseInt(parts[1] ?? "", 10);
  const free = parseInt(parts[2] ?? "", 10);
  if (Number.isNaN(required) || Number.isNaN(free)) return null;
  return { required, free };
}

export function diskSpaceText(updateError: string, t: Translate): string | null {
  const numbers = diskSpaceNumbers(updateError);
  if (!numbers) return null;
  const { required, free } = numbers;
  const needed = ((required - free) / 1024).toFixed(1);
  return (
    fillPlaceholders(t("tip.insufficient_disk_space"), { required: String(required), free: String(free) }) +
    " " +
    fillPlaceholders(t("tip.insufficient_disk_space_extra"), { needed })
  );
}

export function updateFailureText(updateError: string | undefined, t: Translate): string {
  const error = updateError ?? "";
  if (isApplyFailure(error)) return t("tip.apply_failed_running");
  if (error.startsWith(DISK_SPACE_PREFIX)) {
    const text = diskSpaceText(error, t);
    if (text) return text;
  }
  if (error) return error;
  return t("tip.download_failed");
}

// The language of updateFailureText's result: the host writes its failures in
// English.
export function updateFailureLanguage(updateError: string | undefined, pageLang: Lang): Lang {
  const error = updateError ?? "";
  if (isApplyFailure(error)) return pageLang;
  // Unreadable numbers: the host's text is shown as it came.
  if (error.startsWith(DISK_SPACE_PREFIX) && diskSpaceNumbers(error)) return pageLang;
  return error ? "en" : textLanguage("tip.download_failed", pageLang);
}
