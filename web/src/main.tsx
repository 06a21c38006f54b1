import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./app";
import { installLayoutHook } from "./testing/label_boxes";

// Window tests read where the page's text stands through this hook.
installLayoutHook(globalThis as Record<string, unknown>, document);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
