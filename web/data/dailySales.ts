// The daily sales totals per shop, day and staff member: read from the back-end's view and kept
// on the device for the staff page. Each row is stored under the shop, the day and the staff
// member, so two people's totals of one day never overwrite each other.
import { db, type DailySalesRow } from "./db";

export type { DailySalesRow };
import { supabase, withNetworkTimeout } from "./supabase";

function dailySalesId(row: { shop_id: string; sale_date: string; staff_id?: string | null }): string {
  return `${row.shop_id}_${row.sale_date}_${row.staff_id || "none"}`;
}

export async function readLocalDailySales(shopId: string): Promise<DailySalesRow[]> {
  try {
    return await db.dailySales.where("shop_id").equals(shopId).toArray();
  } catch {
    return [];
  }
}

/** The shop's newest `limit` day-and-staff rows from the back-end, stored on the device; null when unreadable. */
export async function refreshDailySales(shopId: string, limit = 90, timeoutMs = 8000): Promise<DailySalesRow[] | null> {
  const { data, error } = await withNetworkTimeout(
    supabase.from("v_daily_sales").select("*").eq("shop_id", shopId).order("sale_date", { ascending: false }).limit(limit),
    timeoutMs,
  );
  if (error || !data) return null;
  const at = new Date().toISOString();
  const rows: DailySalesRow[] = data
    .filter((r) => r.sale_date)
    .map((r) => ({ ...r, sale_date: String(r.sale_date), id: dailySalesId({ ...r, sale_date: String(r.sale_date) }), _modifiedAt: at }));
  await db.dailySales.bulkPut(rows);
  return rows;
}
