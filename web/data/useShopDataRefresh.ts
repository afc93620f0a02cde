// Page hook: reload a list when this shop's data was refreshed or its sales changed.
import { useEffect, useRef } from "react";
import { DB_UPDATED_EVENT, SHOP_DATA_REFRESHED_EVENT } from "./db";

const REFRESHED_DELAY_MS = 120;
const TRANSACTIONS_DELAY_MS = 400;

export function useShopDataRefresh(shopId: string | null | undefined, refresh: (silent: boolean) => void): void {
  const callback = useRef(refresh);
  callback.current = refresh;

  useEffect(() => {
    if (!shopId || typeof window === "undefined") return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = (delay: number, silent: boolean) => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        callback.current(silent);
      }, delay);
    };
    const onRefreshed = (event: Event) => {
      const detail = (event as CustomEvent<{ shopId?: string; silent?: boolean }>).detail ?? {};
      if (detail.shopId && detail.shopId !== shopId) return;
      schedule(REFRESHED_DELAY_MS, detail.silent ?? true);
    };
    const onDbUpdated = (event: Event) => {
      const detail = (event as CustomEvent<{ table?: string; shopId?: string }>).detail ?? {};
      if (detail.table !== "transactions" || detail.shopId !== shopId) return;
      schedule(TRANSACTIONS_DELAY_MS, true);
    };
    window.addEventListener(SHOP_DATA_REFRESHED_EVENT, onRefreshed);
    window.addEventListener(DB_UPDATED_EVENT, onDbUpdated);
    return () => {
      window.removeEventListener(SHOP_DATA_REFRESHED_EVENT, onRefreshed);
      window.removeEventListener(DB_UPDATED_EVENT, onDbUpdated);
      if (timer) clearTimeout(timer);
    };
  }, [shopId]);
}
