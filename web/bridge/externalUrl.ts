/** Opening addresses outside the application: the system's handler, the in-app browser, a new tab. */
import { bridgeGlobal, mobileRuntime } from "./bridgeTypes";
import { isDesktopShell, isMobileNative } from "./edition";

const LOG_TAG = "[Shell]";

/**
 * Opens an address outside the application and tells whether it was handed on. Never rejects.
 * In the desktop shell only the system's handler may open it: when the shell refuses the address
 * (its scope admits web, e-mail and telephone links), it is not opened inside the window instead.
 */
export async function openExternalUrl(url: string): Promise<boolean> {
  if (isDesktopShell()) {
    const bridge = bridgeGlobal();
    if (!bridge || typeof bridge.invoke !== "function") {
      console.warn(LOG_TAG, "No desktop bridge to open the link with");
      return false;
    }
    try {
      await bridge.invoke("plugin:shell|open", { path: url });
      return true;
    } catch (err) {
      console.warn(LOG_TAG, "The desktop shell did not open the link:", err);
      return false;
    }
  }
  if (isMobileNative()) {
    try {
      const open = mobileRuntime()?.openInAppBrowser;
      if (open) {
        await open(url);
        return true;
      }
    } catch (err) {
      console.warn(LOG_TAG, "The in-app browser did not open the link:", err);
    }
  }
  try {
    return window.open(url, "_blank", "noopener,noreferrer") !== null;
  } catch {
    return false;
  }
}

export function openWebAddress(url: string): Promise<boolean> {
  return openExternalUrl(url);
}

const SIGN_IN_PATH = /\/api\/auth\/(magic-link\/open|verify-magic-link)$/i;
const APP_LINK_WAIT_MS = 1_600;

function signInToken(url: string): string | null {
  try {
    const parsed = new URL(url);
    if (!SIGN_IN_PATH.test(parsed.pathname)) return null;
    const token = parsed.searchParams.get("token");
    return token ? token : null;
  } catch {
    return null;
  }
}

function waitUntilHiddenOr(ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    if (document.visibilityState === "hidden") {
      resolve(true);
      return;
    }
    const onChange = () => {
      if (document.visibilityState === "hidden") finish(true);
    };
    const timer = setTimeout(() => finish(false), ms);
    function finish(hidden: boolean) {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", onChange);
      resolve(hidden);
    }
    document.addEventListener("visibilitychange", onChange);
  });
}

/**
 * Opens a one-time sign-in link. On a phone the CRM app's own link is tried first; when the page
 * is still showing after a short wait, the app did not take it and the web address is opened.
 */
export async function openSignInLink(url: string): Promise<boolean> {
  const token = signInToken(url);
  if (token && isMobileNative()) {
    try {
      window.location.href = `diduri://magic-link?token=${encodeURIComponent(token)}`;
      if (await waitUntilHiddenOr(APP_LINK_WAIT_MS)) return true;
    } catch {
      // The web address below still works.
    }
  }
  return openExternalUrl(url);
}
