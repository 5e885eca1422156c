import { createRoot } from "react-dom/client";
import { App } from "./App";
import { LauncherBridge } from "./bridge/launcherBridge";
import { AppProvider } from "./state/AppProvider";
import "./styles.css";

const bridge = new LauncherBridge();

createRoot(document.getElementById("root") as HTMLElement).render(
  <AppProvider bridge={bridge}>
    <App />
  </AppProvider>,
);
