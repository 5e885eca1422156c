// Language choice and lookup. Unknown keys are shown as themselves so a
// missing text is visible rather than blank.

import { pageStorage } from "../platform/storage";
import { EN_TEXTS, ZH_TEXTS } from "./tables";

export type Lang = "zh" | "en";
export type Translate = (key: string) => string;

export const LANG_STORAGE_KEY = "launcher_lang";

export function translate(lang: string, key: string): string {
  const table = lang === "zh" ? ZH_TEXTS : EN_TEXTS;
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
}

export function translatorFor(lang: string): Translate {
  return (key) => translate(lang, key);
}

export function isTranslationKey(lang: string, text: string): boolean {
  const table = lang === "zh" ? ZH_TEXTS : EN_TEXTS;
  return Object.prototype.hasOwnProperty.call(table, text);
}

export function initialLanguage(stored: string | null, browserLanguage: string | undefined): Lang {
  if (stored === "zh" || stored === "en") return stored;
  return (browserLanguage ?? "").toLowerCase().startsWith("zh") ? "zh" : "en";
}

export function loadInitialLanguage(): Lang {
  let stored: string | null = null;
  try {
    stored = pageStorage().getItem(LANG_STORAGE_KEY);
  } catch {
    stored = null;
  }
  return initialLanguage(stored, typeof navigator !== "undefined" ? navigator.language : undefined);
}

// Fills "{name}" placeholders; placeholders without a value stay as written.
export function fillPlaceholders(text: string, values: Record<string, string>): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? values[name] : whole));
}
