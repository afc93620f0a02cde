/** The script bridge that the desktop shell puts into every top-level page. */
export type BridgeInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface HalvorineBridge {
  invoke: BridgeInvoke;
  event?: {
    listen(event: string, handler: (e: BridgeEvent) => void): Promise<() => void>;
    emit(event: string, payload?: unknown): Promise<void>;
  };
}

/**
 * The mobile editions' runtime, as the pages see it. The desktop shell never provides it; it is
 * described here so that the edition tests and the link and version helpers have one typed place
 * to look.
 */
export interface MobileRuntime {
  isNativePlatform(): boolean;
  getAppVersion?(): Promise<string | null | undefined>;
  openInAppBrowser?(url: string): Promise<void>;
}

declare global {
  interface Window {
    __HALVORINE__?: HalvorineBridge;
    __HALVORINE_INTERNALS__?: unknown;
    __HALVORINE_MOBILE__?: MobileRuntime;
  }
}

export function bridgeGlobal(): HalvorineBridge | undefined {
  if (typeof window === "undefined") return undefined;
  return window.__HALVORINE__;
}

export function mobileRuntime(): MobileRuntime | undefined {
  if (typeof window === "undefined") return undefined;
  return window.__HALVORINE_MOBILE__;
}

/** The message of a rejection: a BridgeError from the bridge client, an error or a string from other code. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  if (err && typeof err === "object" && "message" in err && typeof err.message === "string") {
    return err.message;
  }
  return String(err);
}
