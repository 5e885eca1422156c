import { AnimatePresence, LazyMotion, MotionConfig, domAnimation, m } from "framer-motion";
import type { JSX } from "react";
import type { ViewName } from "./flow/flowTypes";
import { useAppContext } from "./state/appContext";
import { Background } from "./views/Background";
import { ErrorView } from "./views/ErrorView";
import { LaunchView } from "./views/LaunchView";
import { ScanningView } from "./views/ScanningView";
import { TitleBar } from "./views/TitleBar";
import { UpdateView } from "./views/UpdateView";
import { AuthView } from "./views/auth/AuthView";

const VIEWS: Record<ViewName, () => JSX.Element> = {
  auth: AuthView,
  scanning: ScanningView,
  update: UpdateView,
  launch: LaunchView,
  error: ErrorView,
};

export function App() {
  const { currentView } = useAppContext();
  const View = VIEWS[currentView] ?? AuthView;
  return (
    <LazyMotion features={domAnimation} strict>
      <MotionConfig reducedMotion="user">
      <div className="relative flex h-full flex-col overflow-hidden">
        <Background />
        <TitleBar />
        <main className="relative z-10 min-h-0 flex-1">
          <AnimatePresence mode="wait">
            <m.div
              key={currentView}
              className="h-full"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.18 }}
            >
              <View />
            </m.div>
          </AnimatePresence>
        </main>
      </div>
      </MotionConfig>
    </LazyMotion>
  );
}
