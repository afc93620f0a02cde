// The staff page's rows: read from the device at once, then refreshed from the back-end when the
// device has nothing, when this page has not refreshed in this session, or every 30 minutes.
import { useCallback, useEffect, useRef, useState } from "react";
import { readLocalDailySales, refreshDailySales } from "../data/dailySales";
import { errorMessage, isOnline, repositories, withNetworkTimeout, type StoreRow } from "../data/storage";
import { mergeServerRows } from "../data/syncPull";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import type { DailySalesRow } from "../data/dailySales";
import type { RepairRow, Tile, Tx } from "./commission";

export const REFRESH_EVERY_MS = 1_800_000;
const REFRESH_KEY = "staff-metrics-refresh-";
const WINDOW_DAYS = 120;
const MAX_ROWS = 1500;

export type StaffRow = StoreRow<"staff">;

export interface StaffData {
  staff: StaffRow[];
  repairs: RepairRow[];
  transactions: Tx[];
  dailySales: DailySalesRow[];
  tiles: Tile[];
  stock: Record<string, unknown>[];
  loading: boolean;
  offlineEmpty: boolean;
}

const EMPTY: StaffData = {
  staff: [],
  repairs: [],
  transactions: [],
  dailySales: [],
  tiles: [],
  stock: [],
  loading: true,
  offlineEmpty: false,
};

const active = (rows: StaffRow[]) =>
  rows.filter((s) => s.is_active !== false).sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")));

/** Whether the page should read the back-end now. */
export function refreshDue(shopId: string, hasLocal: boolean, now = Date.now()): boolean {
  if (!hasLocal) return true;
  const last = Number(sessionStorage.getItem(REFRESH_KEY + shopId) ?? "");
  return !Number.isFinite(last) || last <= 0 || now - last >= REFRESH_EVERY_MS;
}

async function readLocal(shopId: string) {
  const safe = <T>(p: Promise<T[]>) => p.catch(() => [] as T[]);
  const [staff, repairs, transactions, dailySales, tiles, stock] = await Promise.all([
    safe(repositories.staff.shopRows(shopId)),
    safe(repositories.repairs.shopRows(shopId)),
    safe(repositories.transactions.shopRows(shopId)),
    readLocalDailySales(shopId),
    safe(repositories.posServices.shopRows(shopId)),
    safe(repositories.inventory.shopRows(shopId)),
  ]);
  return {
    staff: active(staff),
    repairs: repairs as RepairRow[],
    transactions: transactions as Tx[],
    dailySales,
    tiles: tiles as Tile[],
    stock: stock as Record<string, unknown>[],
  };
}

async function refreshFromBackend(shopId: string): Promise<void> {
  const since = new Date(Date.now() - WINDOW_DAYS * 86_400_000).toISOString();
  const recent = <T extends { remote(): unknown }>(repo: T) =>
    withNetworkTimeout(
      (repo.remote() as ReturnType<typeof repositories.repairs.remote>)
        .select("*")
        .eq("shop_id", shopId)
        .gte("created_at", since)
        .order("created_at", { ascending: false })
        .limit(MAX_ROWS),
      10_000,
    );
  const [staff, repairs, transactions] = await Promise.all([
    withNetworkTimeout(repositories.staff.remote().select("*").eq("shop_id", shopId).eq("is_active", true).order("name"), 10_000),
    recent(repositories.repairs),
    recent(repositories.transactions),
  ]);
  for (const answer of [staff, repairs, transactions]) if (answer.error) throw new Error(answer.error.message);
  // Staff rows read elsewhere with a few columns (the staff lock) would win the time check of the
  // merge and keep this page without join dates and patterns: the back-end's full row replaces any
  // copy that holds no change of this device's.
  const localStaff = new Map((await repositories.staff.shopRows(shopId)).map((r) => [r.id, r]));
  const fresh = (staff.data ?? []).filter((r) => localStaff.get(r.id)?._syncStatus !== "pending");
  if (fresh.length) await repositories.staff.storeSynced(fresh);
  await mergeServerRows("repairs", repairs.data ?? []);
  await mergeServerRows("transactions", transactions.data ?? []);
  await refreshDailySales(shopId);
  sessionStorage.setItem(REFRESH_KEY + shopId, String(Date.now()));
}

export function useStaffData(shopId: string | null): StaffData {
  const [data, setData] = useState<StaffData>(EMPTY);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    if (!shopId) return null;
    const local = await readLocal(shopId);
    if (alive.current) setData((d) => ({ ...d, ...local, loading: false }));
    return local;
  }, [shopId]);

  useEffect(() => {
    if (!shopId) {
      setData({ ...EMPTY, loading: false });
      return;
    }
    let cancelled = false;
    void (async () => {
      const local = await reload();
      if (cancelled || !local) return;
      const hasLocal = local.staff.length > 0 || local.repairs.length > 0 || local.transactions.length > 0;
      if (!isOnline()) {
        setData((d) => ({ ...d, offlineEmpty: !hasLocal, loading: false }));
        return;
      }
      if (!refreshDue(shopId, hasLocal)) return;
      try {
        await refreshFromBackend(shopId);
        if (!cancelled) await reload();
      } catch (err) {
        console.warn("[Staff] Supabase refresh failed:", errorMessage(err));
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [shopId, reload]);

  useShopDataRefresh(shopId, () => void reload());
  return data;
}
