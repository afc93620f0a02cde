/** The desktop shell's updater and process page APIs, as the update flow uses them. */
import { bridgeGlobal, type HalvorineBridge } from "../../bridge/bridgeTypes";

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data?: { chunkLength?: number } }
  | { event: "Finished"; data?: Record<string, never> };

/** The update that the shell's updater offers. */
export interface DesktopUpdate {
  version: string;
  date?: string | null;
  body?: string | null;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/** The start-up event's payload. */
export interface UpdateAvailablePayload {
  version: string;
  date?: string | null;
  body?: string | null;
  download_url?: string;
}

interface UpdaterPageApi {
  downloadAndInstall?(onEvent: (event: DownloadEvent) => void): Promise<unknown>;
}

type BridgeWithUpdater = HalvorineBridge & { updater?: UpdaterPageApi };

function bridge(): BridgeWithUpdater {
  const b = bridgeGlobal() as BridgeWithUpdater | undefined;
  if (!b || typeof b.invoke !== "function") throw new Error("Tauri API not available");
  return b;
}

export async function checkDesktopUpdate(): Promise<DesktopUpdate | null> {
  const b = bridge();
  const found = (await b.invoke("plugin:updater|check")) as {
    version?: unknown;
    date?: string | null;
    body?: string | null;
  } | null;
  if (!found || typeof found.version !== "string") return null;
  return {
    version: found.version,
    date: found.date ?? null,
    body: found.body ?? null,
    async downloadAndInstall(onEvent) {
      if (typeof b.updater?.downloadAndInstall === "function") {
        await b.updater.downloadAndInstall(onEvent);
      } else {
        await b.invoke("plugin:updater|download_and_install", {});
      }
    },
  };
}

export async function exitProcess(code: number): Promise<void> {
  await bridge().invoke("plugin:process|exit", { code });
}

export async function relaunchProcess(): Promise<void> {
  await bridge().invoke("plugin:process|restart");
}

/** Listens for the shell's start-up update event; the returned function stops listening. */
export async function listenForUpdateAvailable(handler: (payload: UpdateAvailablePayload) => void): Promise<() => void> {
  const events = bridge().event;
  if (!events) return () => {};
  return events.listen("update-available", (e) => {
    const payload = e.payload as UpdateAvailablePayload | null;
    if (payload && typeof payload.version === "string") handler(payload);
  });
}
