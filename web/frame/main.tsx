import { runEarlyScripts } from "./earlyScripts";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { App } from "./App";
import { getInstallPrefix } from "../auth/installPrefix";
import { configurePrintHooks } from "../print/printHooks";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import "./app.css";
import "./frame.css";

runEarlyScripts();
// Prints hold the locks off while they run and keep per-install copies of the device print choices.
configurePrintHooks({ beginAppBusy, endAppBusy, installId: getInstallPrefix });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <App />
    </BrowserRouter>
  </StrictMode>,
);
