import { AlertOctagon, RefreshCw } from "lucide-react";
import type { JSX } from "react";
import type { ViewName } from "./flow/flowTypes";
import { useAppContext } from "./state/appContext";
import { Background } from "./views/Background";
import { ErrorView } from "./views/ErrorView";
import { LaunchView } from "./views/LaunchView";
import { RenderErrorBoundary } from "./views/RenderErrorBoundary";
import { ScanningView } from "./views/ScanningView";
import { TitleBar } from "./views/TitleBar";
import { UpdateView } from "./views/UpdateView";
import { ViewHeading } from "./views/ViewHeading";
import { ViewSwitch } from "./views/ViewSwitch";
import { AuthView } from "./views/auth/AuthView";

const VIEWS: Record<ViewName, () => JSX.Element> = {
  auth: AuthView,
  scanning: ScanningView,
  update: UpdateView,
  launch: LaunchView,
  error: ErrorView,
};

function renderView(view: ViewName): JSX.Element {
  const View = VIEWS[view] ?? AuthView;
  return <View />;
}

export function App() {
  const { currentView, flow, t } = useAppContext();
  return (
    <div className="relative flex h-full flex-col overflow-hidden">
      <Background />
      <TitleBar />
      <main className="relative z-10 min-h-0 flex-1">
        <RenderErrorBoundary
          resetKey={currentView}
          onError={() => flow.onRenderError()}
          onRetry={() => void flow.onRetry()}
          fallback={(retry) => (
            <section data-view="render-failed" aria-labelledby="render-failed-title" className="flex h-full items-center justify-center px-10">
              <div className="panel w-[560px] p-8">
                <div className="flex items-center gap-4">
                  <AlertOctagon size={24} className="text-red-300" aria-hidden />
                  <ViewHeading id="render-failed-title" className="font-display text-2xl font-bold text-white">
                    {t("title.render_failed")}
                  </ViewHeading>
                </div>
                <p role="alert" className="mt-5 text-[15px] leading-relaxed text-slate-300">
                  {t("tip.render_failed")}
                </p>
                <div className="mt-8 flex justify-end">
                  <button type="button" className="btn-primary" onClick={retry}>
                    <RefreshCw size={16} aria-hidden />
                    {t("btn.retry_render")}
                  </button>
                </div>
              </div>
            </section>
          )}
        >
          <ViewSwitch current={currentView} render={(view) => renderView(view)} />
        </RenderErrorBoundary>
      </main>
    </div>
  );
}
