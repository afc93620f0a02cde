// Page hook: whether this device is online (the browser is, and the back-end answered the last push),
// as the sync engine sees it.
import { useSyncState } from "./syncState";

export function useOnline(): boolean {
  return useSyncState().online;
}
