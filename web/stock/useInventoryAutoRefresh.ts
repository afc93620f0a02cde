// Keeps a page's stock list fresh: the back-end is read on mount, every 30 s,
// on window focus and when the page becomes visible (online and not while a
// till sale is being saved), and items deleted there are dropped here; a local
// change of the shop's catalogue is handed to the page (with the changed ids
// when the writer named them, so that the page reads only those rows).
import { useEffect, useRef } from "react";
import { DB_UPDATED_EVENT, isOnline, type DbUpdatedDetail } from "../data/storage";
import { isPosSaleBusy } from "../data/saleWrites";
import { refreshInventoryFromServer } from "./catalogue";
import { pruneDeletedInventory } from "./inventoryPrune";

const INVENTORY_REFRESH_MS = 30_000;

export function useInventoryAutoRefresh(
  shopId: string | null | undefined,
  onChanged: (change: DbUpdatedDetail) => void,
  options: { tables?: string[]; alsoRefresh?: (shopId: string) => Promise<void> } = {},
): void {
  const changed = useRef(onChanged);
  changed.current = onChanged;
  const opts = useRef(options);
  opts.current = options;
  useEffect(() => {
    if (!shopId) return;
    let stopped = false;
    const refresh = async () => {
      if (stopped || !isOnline() || isPosSaleBusy()) return;
      await refreshInventoryFromServer(shopId);
      await pruneDeletedInventory(shopId);
      await opts.current.alsoRefresh?.(shopId);
    };
    void refresh();
    const timer = setInterval(() => void refresh(), INVENTORY_REFRESH_MS);
    const onFocus = () => void refresh();
    const onVisible = () => {
      if (document.visibilityState === "visible") void refresh();
    };
    const onDb = (e: Event) => {
      const d = (e as CustomEvent<DbUpdatedDetail>).detail;
      if (!d || (d.shopId && d.shopId !== shopId)) return;
      if ((opts.current.tables ?? ["inventory"]).includes(d.table)) changed.current(d);
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    window.addEventListener(DB_UPDATED_EVENT, onDb);
    return () => {
      stopped = true;
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
      window.removeEventListener(DB_UPDATED_EVENT, onDb);
    };
  }, [shopId]);
}
