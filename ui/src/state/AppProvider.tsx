// Holds the page state, owns the one FlowController and offers both to the
// views through useAppContext.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { AuthService, type UserRecord } from "../api/authService";
import type { LauncherBridge } from "../bridge/launcherBridge";
import type { NativeState } from "../bridge/nativeState";
import { FlowController } from "../flow/flowController";
import type { StartupPhase, ViewName } from "../flow/flowTypes";
import { LANG_STORAGE_KEY, loadInitialLanguage, translatorFor, type Lang } from "../i18n/language";
import { pageStorage } from "../platform/storage";
import type { FlowError, ResolvedUpdate } from "../release/types";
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
  const [lang, setLangState] = useState<Lang>(loadInitialLanguage);
  const [currentView, setView] = useState<ViewName>("auth");
  const [nativeState, setNativeState] = useState<NativeState>(() => ({}) as NativeState);
  const [user, setUser] = useState<UserRecord | null>(() => new AuthService().getStoredUser());
  const [resolvedUpdate, setResolvedUpdate] = useState<ResolvedUpdate | null>(null);
  const [flowError, setFlowError] = useState<FlowError | null>(null);
  const [startupPhase, setStartupPhase] = useState<StartupPhase>("verifying_token");

  // The flow lives outside React's render cycle; it reads the latest values
  // through these refs.
  const latest = useRef({ user, nativeState, resolvedUpdate, lang });
  latest.current = { user, nativeState, resolvedUpdate, lang };

  const flow = useMemo(
    () =>
      new FlowController({
        bridge,
        timers: bridge.timers,
        host: {
          setView,
          setUser,
          setNativeState,
          setResolvedUpdate: (update) => {
            latest.current.resolvedUpdate = update;
            setResolvedUpdate(update);
          },
          setFlowError,
          setStartupPhase,
          getUser: () => latest.current.user,
          getNativeState: () => bridge.lastState,
          getResolvedUpdate: () => latest.current.resolvedUpdate,
          t: (key) => translatorFor(latest.current.lang)(key),
          alert: (text) => window.alert(text),
        },
      }),
    [bridge],
  );

  useEffect(() => {
    applyLanguage(latest.current.lang);
    void flow.init();
    return () => flow.destroy();
  }, [flow]);

  const value = useMemo<AppContextValue>(
    () => ({
      lang,
      setLang: (next: Lang) => {
        latest.current.lang = next;
        setLangState(next);
        applyLanguage(next);
        bridge.send("setLanguage", { lang: next });
      },
      currentView,
      nativeState,
      user,
      resolvedUpdate,
      flowError,
      startupPhase,
      flow,
      bridge,
      timers: bridge.timers,
      t: translatorFor(lang),
    }),
    [lang, currentView, nativeState, user, resolvedUpdate, flowError, startupPhase, flow, bridge],
  );

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
