// The kept day totals of a shop: one row a closed day, read for a span of days and kept after the
// statistics engine works a day out. A row goes when one of its day's sales is written
// (data/dayTotalsWatch.ts); a row read or worked out from sales read before that write is never used.
import Dexie from "dexie";
import { db, type KeptDayTotalsRow } from "./db";
import { dayTotalsId, keptDayHolds } from "./dayTotalsWatch";

/** The shop's kept days from `fromDay` to `toDay` ("YYYY-MM-DD", both included) still in force. */
export async function readKeptDays(shopId: string, fromDay: string, toDay: string): Promise<KeptDayTotalsRow[]> {
  try {
    const rows = await db.dayTotals.where("[shop_id+day]").between([shopId, fromDay], [shopId, toDay], true, true).toArray();
    return rows.filter((r) => keptDayHolds(r.id, r.readAt));
  } catch (error) {
    console.warn("[DB] Could not read kept day totals:", error);
    return [];
  }
}

/**
 * Keeps days' figures worked out from the shop's sales as read at `readAt` (milliseconds): a day
 * one of whose sales was written since is left out, to be worked out again from the new rows.
 */
export async function keepDays(
  shopId: string,
  stamp: string,
  readAt: number,
  days: readonly { day: string; figures: unknown }[],
): Promise<void> {
  const rows = days
    .map((d) => ({ id: dayTotalsId(shopId, d.day), shop_id: shopId, day: d.day, stamp, readAt, figures: d.figures }))
    .filter((r) => keptDayHolds(r.id, readAt));
  if (!rows.length) return;
  try {
    await db.dayTotals.bulkPut(rows);
    // A write of one of the days that came in while these were stored takes them out again.
    const stale = rows.filter((r) => !keptDayHolds(r.id, readAt)).map((r) => r.id);
    if (stale.length) await db.dayTotals.bulkDelete(stale);
  } catch (error) {
    console.warn("[DB] Could not keep day totals:", error);
  }
}

/** The time (milliseconds) of the shop's oldest sale on this device, null when it has none. */
export async function oldestSaleTime(shopId: string): Promise<number | null> {
  try {
    const row = (await db.transactions.where("[shop_id+created_at]").between([shopId, Dexie.minKey], [shopId, Dexie.maxKey]).first()) as
      { created_at?: unknown } | undefined;
    const t = row?.created_at ? Date.parse(String(row.created_at)) : NaN;
    return Number.isFinite(t) ? t : null;
  } catch (error) {
    console.warn("[DB] Could not read the oldest sale:", error);
    return null;
  }
}
