// Unsent work of a previous account, kept on this device when another account signs in.
import { localStore } from "../shared/webStorage";
import { noteKeptWork, noteQueueChanged, waitingEntries } from "./syncState";

const KEPT_SHOPS_KEY = "halvorine-kept-unsent-shops";

function readKept(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStore()?.getItem(KEPT_SHOPS_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

export function isKeptShop(shopId: string | null | undefined): boolean {
  return !!shopId && readKept().includes(shopId);
}

/**
 * Records the shops whose unsent work was kept for the previous account, with
 * the message to show, and lets the waiting entries try once more under the
 * account now signed in (it may be the one that made them).
 */
export async function keepWorkOf(shops: string[], message: string | null): Promise<void> {
  try {
    if (shops.length) localStore()?.setItem(KEPT_SHOPS_KEY, JSON.stringify(shops));
    else localStore()?.removeItem(KEPT_SHOPS_KEY);
  } catch {
    // Without the list a refused entry is retried like any other failure.
  }
  await waitingEntries().modify((e) => {
    delete e.waiting;
  });
  noteKeptWork(message);
  noteQueueChanged();
}
