// The frame's sync mark: online or offline, how many changes wait for the back-end, and the last
// push error on hover or tap.
import { useState } from "react";
import { useSyncStatus, type SyncStatus } from "../data/useSyncStatus";

export function syncMarkText({ online, waiting }: Pick<SyncStatus, "online" | "waiting">): string {
  const state = online ? "Online" : "Offline";
  if (waiting <= 0) return state;
  return `${state} · ${waiting} ${waiting === 1 ? "change" : "changes"} waiting`;
}

const NOT_ANSWERING = /load failed|failed to fetch|networkerror|network ?error|network_timeout|timed? ?out|fetch failed|unreachable/i;

/** A push error in the words of the counter: a network failure says what it means for the work. */
export function syncErrorText(error: string): string {
  if (NOT_ANSWERING.test(error)) return "The back-end did not answer. Changes stay on this device and are sent when it answers.";
  return error;
}

export function syncMarkTitle({ online, waiting, lastError }: SyncStatus): string | undefined {
  if (!online) {
    return "Offline: the back-end is not answering. Sales and changes are kept on this device and sent when it answers again.";
  }
  if (lastError) return `Last sync error: ${syncErrorText(lastError)}`;
  return waiting > 0 ? "Changes are kept on this device until the back-end has them." : undefined;
}

export function SyncMark() {
  const status = useSyncStatus();
  const [open, setOpen] = useState(false);
  const { online, waiting, lastError } = status;
  const kind = !online ? "offline" : waiting > 0 ? "waiting" : "online";
  const title = syncMarkTitle(status);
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
          {syncErrorText(lastError)}
        </span>
      )}
    </span>
  );
}
