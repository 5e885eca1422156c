import { createRoot } from "react-dom/client";
import { App } from "./App";
import { LauncherBridge } from "./bridge/launcherBridge";
import { followAmbientMotion } from "./platform/ambientMotion";
import { refuseObjectChildren } from "./platform/objectChildren";
import { pageTimers } from "./platform/timers";
import { AppProvider } from "./state/AppProvider";
import "./styles.css";

async function start(): Promise<void> {
  const bridge = new LauncherBridge();
  // The development server has no host: a stand-in answers the commands.
  // The condition is false in a built page, which then carries no stand-in.
  if (import.meta.env.DEV && bridge.isDevMode) {
    const { imitateHost } = await import("./bridge/devHost");
    bridge.attachDevHost(imitateHost);
  }
  refuseObjectChildren();
  followAmbientMotion(document, window, document.documentElement, pageTimers);
  createRoot(document.getElementById("root") as HTMLElement).render(
    <AppProvider bridge={bridge}>
      <App />
    </AppProvider>,
  );
}

void start();
