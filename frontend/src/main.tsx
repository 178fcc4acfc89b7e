import "./startupMark";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { installNativePlatform } from "./platform/bridge";
import "./styles.css";

// Start-up milestones, read by the start-up benchmark.
performance.mark("tessavolta-script-run");
const root = document.getElementById("root")!;
const firstContent = new MutationObserver(() => {
  performance.mark("tessavolta-root-rendered");
  firstContent.disconnect();
});
firstContent.observe(root, { childList: true });

installNativePlatform();

createRoot(root).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
