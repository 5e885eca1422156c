// Owns the one FlowController and its state store, and offers both to the
// views through useAppContext. The store is the single owner of the page
// state; React reads its snapshot, the flow writes it.

import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { AuthService } from "../api/authService";
import type { LauncherBridge } from "../bridge/launcherBridge";
import { FlowController } from "../flow/flowController";
import { FlowStore } from "../flow/flowStore";
import { LANG_STORAGE_KEY, loadInitialLanguage, translatorFor, type Lang } from "../i18n/language";
import { pageStorage } from "../platform/storage";
import { AppContext, type AppContextValue } from "./appContext";

function applyLanguage(lang: Lang): void {
  document.documentElement.lang = lang;
  try {
    pageStorage().setItem(LANG_STORAGE_KEY, lang);
  } catch {
    // Storage refused: the choice lasts for this session only.
  }
}

export function AppProvider({ bridge, children }: { bridge: LauncherBridge; children: ReactNode }) {
  const [{ store, flow }] = useState(() => {
    const store = new FlowStore({ lang: loadInitialLanguage(), user: new AuthService().getStoredUser() });
    return { store, flow: new FlowController({ bridge, timers: bridge.timers, host: store }) };
  });
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);

  useEffect(() => {
    applyLanguage(store.getSnapshot().lang);
    void flow.init();
    return () => flow.destroy();
  }, [flow, store]);

  const value = useMemo<AppContextValue>(
    () => ({
      ...snapshot,
      setLang: (next: Lang) => {
        store.setLang(next);
        applyLanguage(next);
        bridge.send("setLanguage", { lang: next });
      },
      flow,
      bridge,
      timers: bridge.timers,
      t: translatorFor(snapshot.lang),
    }),
    [snapshot, store, flow, bridge],
  );

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
