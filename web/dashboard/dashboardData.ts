// What the dashboard reads from this device's copy of the shop: the counters from the indexes' counts
// and the few rows its lists show, never the shop's whole repairs or stock.
import {
  countShopRepairs,
  readShopNewest,
  readShopRowsAt,
  readShopRowsBeyond,
  readShopSince,
  filterTombstonedRepairs,
  type LocalRow,
} from "../data/storage";
import {
  CLOSED_STATUSES,
  dashboardCounters,
  lowStockList,
  newestRepairs,
  partsToOrderList,
  USUAL_LOW_STOCK_THRESHOLD,
  type DashboardCounters,
  type LowStockLine,
} from "./dashboardRules";

export interface DashboardData {
  counters: DashboardCounters;
  recent: LocalRow[];
  lowStock: LowStockLine[];
}

/** Today's sales are read from a day earlier and counted by their time, so stored time formats cannot hide any. */
const dayBefore = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).toISOString();

const NEWEST = 5;

/** The newest repairs not deleted on this device: more are read while deleted ones crowd them out. */
async function newestKept(shopId: string): Promise<LocalRow[]> {
  for (let limit = NEWEST * 2; ; limit *= 4) {
    const read = await readShopNewest("repairs", shopId, limit);
    const kept = filterTombstonedRepairs(read);
    if (kept.length >= NEWEST || read.length < limit) return kept;
  }
}

/** The cards and lists the dashboard opens with; the repairs waiting for parts are read when their panel opens. */
export async function loadDashboard(shopId: string, now = new Date()): Promise<DashboardData> {
  const [counts, newest, belowUsual, higherThreshold, transactions] = await Promise.all([
    countShopRepairs(shopId, CLOSED_STATUSES),
    newestKept(shopId),
    readShopRowsBeyond("inventory", shopId, "stock_level", USUAL_LOW_STOCK_THRESHOLD),
    readShopRowsBeyond("inventory", shopId, "low_stock_threshold", USUAL_LOW_STOCK_THRESHOLD, true),
    readShopSince("transactions", shopId, dayBefore(now)),
  ]);
  const lowStock = lowStockList([...belowUsual, ...higherThreshold]);
  return {
    counters: dashboardCounters(counts, lowStock, transactions, now),
    recent: newestRepairs(newest, NEWEST),
    lowStock,
  };
}

/** The shop's repairs waiting for parts, the last changed first, those deleted on this device left out. */
export async function loadPartsToOrder(shopId: string): Promise<LocalRow[]> {
  return partsToOrderList(filterTombstonedRepairs(await readShopRowsAt("repairs", shopId, "parts_to_order")));
}
