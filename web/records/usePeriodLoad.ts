// One period of the shop's transactions for a records page: this device's rows
// at once, then the back-end's merged with them. Loads overlap freely; only the
// newest one's answer is shown.
import { useCallback, useEffect, useRef, useState } from "react";
import { isOnline } from "../data/storage";
import { pullRecentTransactions } from "../data/syncPull";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { loadTransactionsMerged, type LoadedPeriod, type StoredTransaction } from "../transactions/transactionLoading";
import { createLoadGate } from "./salesRecords";

export interface LoadRequest {
  /** Shows the spinner. */
  silent?: boolean;
  /** Pressed by staff: pulls the last two days first when the page asks for it. */
  manual?: boolean;
  forceFlush?: boolean;
  localOnly?: boolean;
}

export interface PeriodLoad {
  transactions: StoredTransaction[];
  pendingLocalCount: number;
  source: LoadedPeriod["source"];
  cloudError: string | null;
  /** The spinner: a load that was not silent is running. */
  loading: boolean;
  /** The back-end pass is running. */
  updating: boolean;
  /**
   * The read of this device's rows shown: when it began and the period it read (milliseconds); null
   * once the back-end's are shown. With `localRowsByCaller`, its rows are left for the caller to read
   * (`transactions` is empty until the back-end's are shown).
   */
  localRead: LocalRead | null;
  load: (request?: LoadRequest) => Promise<void>;
}

export interface LocalRead {
  at: number;
  start: number;
  end: number;
}

const EMPTY: LoadedPeriod & { read: LocalRead | null } = { transactions: [], pendingLocalCount: 0, source: "local", read: null };

export function usePeriodLoad(
  shopId: string | null,
  range: { start: Date; end: Date },
  options: {
    tag: string;
    pullOnManual?: boolean;
    /** The caller reads this device's rows of the period itself (off the page's thread): the first pass hands it only the period. */
    localRowsByCaller?: boolean;
  },
): PeriodLoad {
  const [period, setPeriod] = useState<LoadedPeriod & { read: LocalRead | null }>(EMPTY);
  const [cloudError, setCloudError] = useState<string | null>(null);
  const [spinners, setSpinners] = useState(0);
  const [updating, setUpdating] = useState(false);
  const [gate] = useState(createLoadGate);
  const rangeRef = useRef(range);
  rangeRef.current = range;
  const { tag, pullOnManual, localRowsByCaller } = options;

  const load = useCallback(
    async (request: LoadRequest = {}) => {
      if (!shopId) return;
      const n = gate.begin();
      const current = rangeRef.current;
      if (!request.silent) setSpinners((c) => c + 1);
      try {
        const read = { at: Date.now(), start: current.start.getTime(), end: current.end.getTime() };
        const local: LoadedPeriod = localRowsByCaller
          ? { transactions: [], pendingLocalCount: 0, source: "local" }
          : await loadTransactionsMerged(shopId, current, { localOnly: true });
        if (!gate.isLatest(n)) return;
        setPeriod({ ...local, read });
        setCloudError(null);
        // Offline the second pass would only read this device's rows again, and hand the page the same
        // period anew to work out a second time.
        if (request.localOnly || !isOnline()) return;
        setUpdating(true);
        if (request.manual && pullOnManual && isOnline()) await pullRecentTransactions(shopId, 2);
        const merged = await loadTransactionsMerged(shopId, current, {
          forceFlush: !!request.forceFlush,
          backgroundFlush: !request.forceFlush && !request.manual,
        });
        if (!gate.isLatest(n)) return;
        setPeriod({ ...merged, read: null });
        setCloudError(merged.cloudError ?? null);
      } catch (error) {
        console.error(`[${tag}] cloud load failed:`, error);
      } finally {
        if (!request.silent) setSpinners((c) => Math.max(0, c - 1));
        if (gate.isLatest(n)) setUpdating(false);
      }
    },
    [shopId, gate, tag, pullOnManual, localRowsByCaller],
  );

  const startMs = range.start.getTime();
  const endMs = range.end.getTime();
  useEffect(() => {
    void load();
  }, [load, startMs, endMs]);

  useShopDataRefresh(shopId, (silent) => void load({ silent }));
  useEffect(() => {
    const again = () => {
      if (document.visibilityState !== "hidden") void load({ silent: true });
    };
    document.addEventListener("visibilitychange", again);
    window.addEventListener("focus", again);
    window.addEventListener("online", again);
    return () => {
      document.removeEventListener("visibilitychange", again);
      window.removeEventListener("focus", again);
      window.removeEventListener("online", again);
    };
  }, [load]);

  return {
    transactions: period.transactions,
    pendingLocalCount: period.pendingLocalCount,
    source: period.source,
    cloudError,
    loading: spinners > 0,
    updating,
    localRead: period.source === "local" ? period.read : null,
    load,
  };
}
