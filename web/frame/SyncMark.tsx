// The frame's sync mark: online or offline, how many changes wait for the back-end, and the last
// push error on hover or tap.
import { useState } from "react";
import { useSyncStatus, type SyncStatus } from "../data/useSyncStatus";

export function syncMarkText({ online, waiting }: Pick<SyncStatus, "online" | "waiting">): string {
  const state = online ? "Online" : "Offline";
  if (waiting <= 0) return state;
  return `${state} · ${waiting} ${waiting === 1 ? "change" : "changes"} waiting`;
}

export function SyncMark() {
  const status = useSyncStatus();
  const [open, setOpen] = useState(false);
  const { online, waiting, lastError } = status;
  const kind = !online ? "offline" : waiting > 0 ? "waiting" : "online";
  const title = lastError
    ? `Last sync error: ${lastError}`
    : waiting > 0
      ? "Changes are kept on this device until the back-end has them."
      : undefined;
  return (
    <span className="sync-mark-wrap">
      <button
        type="button"
        className={`sync-mark sync-mark-${kind}`}
        data-testid="sync-mark"
        title={title}
        aria-expanded={lastError ? open : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="sync-dot" aria-hidden="true" />
        {syncMarkText(status)}
      </button>
      {open && lastError && (
        <span className="sync-error" role="status" data-testid="sync-error">
          {lastError}
        </span>
      )}
    </span>
  );
}
