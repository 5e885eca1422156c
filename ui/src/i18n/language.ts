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

// Texts that read the same in both tables because the page shows them in one
// language whatever the page language is.
export const FIXED_TEXT_LANGUAGE: Readonly<Record<string, Lang>> = {
  "label.engine_brand": "en",
  "label.launcher_component": "en",
  "label.gpu": "en",
  "label.latest": "en",
  "label.hardware_scan": "en",
  "label.launcher_version": "en",
  "label.engine_version": "en",
  "status.engine_loading": "en",
  "status.engine_running": "en",
  "btn.launch_loading": "en",
  "btn.launch_running": "en",
  "btn.launch_update_required": "en",
  "banner.mandatory_launcher": "zh",
  "banner.mandatory_engine": "zh",
  "btn.update_mandatory": "zh",
  "tip.download_failed": "en",
  "tip.download_link_failed": "en",
  "hero.title": "en",
};

// Texts written in the other language on purpose: the language switch speaks
// the language it switches to.
const OTHER_LANGUAGE_KEYS = new Set(["btn.lang", "btn.lang_switch"]);

// The language a key's text is written in on a page in `pageLang`; views put
// it on the element as its lang attribute so screen readers read it right.
export function textLanguage(key: string, pageLang: Lang): Lang {
  if (OTHER_LANGUAGE_KEYS.has(key)) return pageLang === "zh" ? "en" : "zh";
  return FIXED_TEXT_LANGUAGE[key] ?? pageLang;
}

// For texts that do not come from the tables (a server's or the host's own
// words): the page writes only Chinese and English, so any Han character
// marks Chinese.
export function languageOfText(text: string): Lang {
  return /[\u3400-\u9fff\uff00-\uffef]/.test(text) ? "zh" : "en";
}
