// The banner over the repairs list while repairs saved here wait for the connection to come back.
import { offlineBannerTitle } from "./pendingRepairs";
import type { usePendingRepairs } from "./usePendingRepairs";

export function RepairsOfflineBanner({
  pending,
  onRetried,
}: {
  pending: ReturnType<typeof usePendingRepairs>;
  onRetried: (text: string) => void;
}) {
  if (!(pending.waiting > 0 && !pending.online)) return null;
  return (
    <div className="repairs-offline" role="alert">
      <strong>{offlineBannerTitle(pending.waiting)}</strong>
      <span>Data is safe on this device. Sync will resume automatically when the connection returns.</span>
      <button
        type="button"
        disabled={pending.retrying}
        onClick={async () => {
          const text = await pending.retry();
          onRetried(text);
        }}
      >
        {pending.retrying ? "Syncing…" : "Retry sync now"}
      </button>
    </div>
  );
}
