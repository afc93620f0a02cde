// The kept day totals of a shop: one row a closed day, read for a span of days and kept after the
// statistics engine works a day out. A row goes when one of its day's sales is written
// (data/dayTotalsWatch.ts); a row read or worked out from sales read before that write is never used.
import Dexie from "dexie";
import { db, type KeptDayTotalsRow } from "./db";
import { dayTotalsId, keptDayHolds } from "./dayTotalsWatch";

/** The calendar months that `fromDay`..`toDay` ("YYYY-MM-DD") spans, each cut to the span. */
function monthsOf(fromDay: string, toDay: string): [string, string][] {
  const out: [string, string][] = [];
  let from = fromDay;
  while (from <= toDay) {
    const year = Number(from.slice(0, 4));
    const month = Number(from.slice(5, 7));
    const next = month === 12 ? `${year + 1}-01-01` : `${year}-${String(month + 1).padStart(2, "0")}-01`;
    const last = `${from.slice(0, 7)}-31`;
    out.push([from, last < toDay ? last : toDay]);
    from = next;
  }
  return out;
}

/** The shop's kept days from `fromDay` to `toDay` ("YYYY-MM-DD", both included) still in force. */
export async function readKeptDays(shopId: string, fromDay: string, toDay: string): Promise<KeptDayTotalsRow[]> {
  try {
    // A month a request, all asked at once: each kept day carries its category tree, and a year's
    // answer in one request is decoded in one task long enough to hold a frame back.
    const months = await db.transaction("r", db.dayTotals, () =>
      Promise.all(
        monthsOf(fromDay, toDay).map(([from, to]) =>
          db.dayTotals.where("[shop_id+day]").between([shopId, from], [shopId, to], true, true).toArray(),
        ),
      ),
    );
    return months.flat().filter((r) => keptDayHolds(r.id, r.readAt));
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
