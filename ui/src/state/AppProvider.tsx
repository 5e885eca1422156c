// Owns the one FlowController and offers it and its page state to the views
// through useAppContext. The controller is the single owner of that state;
// React reads its snapshot with useSyncExternalStore.

import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { AuthService } from "../api/authService";
import type { LauncherBridge } from "../bridge/launcherBridge";
import { FlowController } from "../flow/flowController";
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
  const [flow] = useState(
    () => new FlowController({ bridge, timers: bridge.timers, initial: { lang: loadInitialLanguage(), user: new AuthService().getStoredUser() } }),
  );
  const snapshot = useSyncExternalStore(flow.subscribe, flow.getSnapshot);

  useEffect(() => {
    applyLanguage(flow.getSnapshot().lang);
    void flow.init();
    return () => flow.destroy();
  }, [flow]);

  const value = useMemo<AppContextValue>(
    () => ({
      ...snapshot,
      setLang: (next: Lang) => {
        flow.setLang(next);
        applyLanguage(next);
        bridge.send("setLanguage", { lang: next });
      },
      flow,
      bridge,
      timers: bridge.timers,
      t: translatorFor(snapshot.lang),
    }),
    [snapshot, flow, bridge],
  );

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
