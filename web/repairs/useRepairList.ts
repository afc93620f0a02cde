// The repairs page's list: the shop's repairs and the sales for their payment cells, read from this
// device in chunks, tidied, then pulled from the back-end; read again when a repair is stored here,
// when the connection returns, and put in place at once when another till changes one.
import { useCallback, useEffect, useRef, useState } from "react";
import { DB_UPDATED_EVENT, subscribeShopChanges, type DbUpdatedDetail, type StoreRow } from "../data/storage";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { pullShopRepairs, readRepairsInChunks, shopTransactions, tidyShopRepairs } from "./repairListData";
import { applyRepairChange } from "./repairRealtime";
import type { Repair } from "./repairRecord";

const RELOAD_DELAY_MS = 400;

export function useRepairList(shopId: string | null, reconnect: number) {
  const [repairs, setRepairs] = useState<Repair[]>([]);
  const [transactions, setTransactions] = useState<StoreRow<"transactions">[]>([]);
  const [loading, setLoading] = useState(true);

  // Each read replaces the list; a read started later wins over one still running.
  const readRun = useRef(0);
  const reload = useCallback(
    async (fromBackend: boolean) => {
      if (!shopId) return;
      const run = ++readRun.current;
      const read = () =>
        readRepairsInChunks(shopId, (list, complete) => {
          if (readRun.current !== run) return;
          setRepairs(list);
          if (complete) setLoading(false);
        });
      const local = read();
      // The sales for the payment cells are asked for once the repairs' first rows are on their way.
      void shopTransactions(shopId).then((txs) => readRun.current === run && setTransactions(txs));
      await local;
      // The clean-up of stored names and tickets waits until the list is on screen.
      await new Promise((resolve) => setTimeout(resolve, 0));
      if ((await tidyShopRepairs(shopId, await local)) && readRun.current === run) await read();
      if (fromBackend && (await pullShopRepairs(shopId)) && readRun.current === run) {
        await read();
        const txs = await shopTransactions(shopId);
        if (readRun.current === run) setTransactions(txs);
      }
    },
    [shopId],
  );

  useEffect(() => {
    void reload(true);
  }, [reload]);
  useShopDataRefresh(shopId, () => void reload(false));
  useEffect(() => {
    if (!shopId) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onUpdated = (event: Event) => {
      const detail = (event as CustomEvent<DbUpdatedDetail>).detail;
      if (detail?.table !== "repairs" || (detail.shopId && detail.shopId !== shopId)) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void reload(false), RELOAD_DELAY_MS);
    };
    const onBack = () => void reload(true);
    window.addEventListener(DB_UPDATED_EVENT, onUpdated);
    window.addEventListener("online", onBack);
    return () => {
      window.removeEventListener(DB_UPDATED_EVENT, onUpdated);
      window.removeEventListener("online", onBack);
      if (timer) clearTimeout(timer);
    };
  }, [shopId, reload]);

  useEffect(() => {
    if (!shopId) return;
    return subscribeShopChanges("repairs", shopId, `repairs-realtime-${reconnect}`, (change) => {
      console.log("[Repairs] Realtime event:", change.type, (change.row as { id?: unknown } | null)?.id);
      void applyRepairChange(change).then((applied) => {
        // Put in place at once; the reload that the stored change announces follows.
        const id = String((change.row ?? change.old)?.id ?? "");
        if (applied === "removed") setRepairs((list) => list.filter((r) => r.id !== id));
        if (applied !== "stored" || !change.row) return;
        const row = change.row as Repair;
        setRepairs((list) => (list.some((r) => r.id === id) ? list.map((r) => (r.id === id ? { ...r, ...row } : r)) : [row, ...list]));
      });
    });
  }, [shopId, reconnect]);
  useEffect(() => {
    if (reconnect > 0) void reload(true);
  }, [reconnect, reload]);

  return { repairs, setRepairs, transactions, loading, reload };
}
