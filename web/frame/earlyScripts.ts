// Runs before the application renders: address clean-up, the one-time service
// worker clean-up, the theme before the first paint, and device marks. Each step
// is guarded so that a failure changes nothing.
import { PAGE_BACKGROUND, paintPageBackground, THEME_KEY } from "../settings/themePage";

function guard(step: () => void): void {
  try {
    step();
  } catch {
    // a failed step leaves the page as it is
  }
}

export function runEarlyScripts(): void {
  guard(() => {
    if (window.location.search.includes("_break_cache=")) {
      window.history.replaceState(null, "", window.location.pathname + window.location.hash);
    }
  });
  guard(() => {
    const KEY = "halvorine-pos-sw-nuked";
    if (sessionStorage.getItem(KEY)) return;
    if (!("serviceWorker" in navigator)) {
      sessionStorage.setItem(KEY, "1");
      return;
    }
    navigator.serviceWorker
      .getRegistrations()
      .then(async (regs) => {
        if (regs.length === 0) {
          sessionStorage.setItem(KEY, "1");
          return;
        }
        console.log("[SW Nuke] Unregistering", regs.length, "stale service worker(s)...");
        await Promise.all(regs.map((r) => r.unregister()));
        if (typeof caches !== "undefined") for (const k of await caches.keys()) await caches.delete(k);
        sessionStorage.setItem(KEY, "1");
        window.location.reload();
      })
      .catch(() => sessionStorage.setItem(KEY, "1"));
  });
  guard(() => {
    const stored = localStorage.getItem(THEME_KEY);
    const dark = stored === null ? window.matchMedia?.("(prefers-color-scheme: dark)").matches === true : stored === "dark";
    document.documentElement.classList.toggle("dark", dark);
    const theme = dark ? "dark" : "light";
    paintPageBackground(theme);
    const colour = PAGE_BACKGROUND[theme];
    let meta = document.querySelector('meta[name="theme-color"]');
    if (!meta) {
      meta = document.createElement("meta");
      meta.setAttribute("name", "theme-color");
      document.head.appendChild(meta);
    }
    meta.setAttribute("content", colour);
  });
  guard(() => {
    const doomed: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k?.startsWith("halvorine-pos-break-v2-")) doomed.push(k);
    }
    for (const k of doomed) localStorage.removeItem(k);
  });
  guard(() => {
    if ("ontouchstart" in window || navigator.maxTouchPoints > 0) document.documentElement.classList.add("is-touch");
  });
}
