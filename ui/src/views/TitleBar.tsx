// The top 40 px strip: the host treats it as the window caption. A press
// outside the controls asks the host to start moving the window.

import { Languages, Minus, X } from "lucide-react";
import type { MouseEvent } from "react";
import { textLanguage } from "../i18n/language";
import { useAppContext } from "../state/appContext";

const INTERACTIVE = "button, a, input, textarea, select, ul, ol, li, [role='listbox'], [role='button']";

export function TitleBar() {
  const { t, lang, setLang, bridge } = useAppContext();

  const onMouseDown = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if ((event.target as Element).closest(INTERACTIVE)) return;
    bridge.send("startDrag");
  };

  return (
    <header
      data-testid="title-bar"
      onMouseDown={onMouseDown}
      className="relative z-30 flex h-10 shrink-0 items-center justify-between border-b border-white/5 bg-ink-950/60 pl-4 backdrop-blur-md"
    >
      <div className="flex items-center gap-2.5">
        <span aria-hidden className="h-2 w-2 rounded-full bg-accent-400 shadow-[0_0_10px_2px_rgba(63,212,245,0.6)]" />
        <span className="font-display text-[13px] font-medium tracking-wide text-slate-200">{t("title.launcher")}</span>
      </div>
      <div className="flex h-full items-stretch">
        <button
          type="button"
          lang={textLanguage("btn.lang", lang)}
          title={t("btn.lang")}
          onClick={() => setLang(lang === "zh" ? "en" : "zh")}
          className="flex items-center gap-1.5 px-3 text-xs font-medium text-slate-300 transition-colors hover:bg-white/5 hover:text-white"
        >
          <Languages size={14} aria-hidden />
          <span>{t("btn.lang_switch")}</span>
        </button>
        <button
          type="button"
          title={t("btn.minimize")}
          aria-label={t("btn.minimize")}
          onClick={() => bridge.send("minimizeLauncher")}
          className="flex w-11 items-center justify-center text-slate-300 transition-colors hover:bg-white/5 hover:text-white"
        >
          <Minus size={16} aria-hidden />
        </button>
        <button
          type="button"
          title={t("btn.close")}
          aria-label={t("btn.close")}
          onClick={() => bridge.send("closeLauncher")}
          className="flex w-11 items-center justify-center text-slate-300 transition-colors hover:bg-red-500/85 hover:text-white"
        >
          <X size={16} aria-hidden />
        </button>
      </div>
    </header>
  );
}
