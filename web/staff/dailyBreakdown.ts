// The daily sales breakdown: one row per local date and staff member from the period's sales, or,
// when the device holds none, the stored daily totals within the period.
import type { DailySalesRow } from "../data/dailySales";
import { computeStaffRevenue, staffName, type StaffMember, type Tx } from "./commission";
import { localDate } from "./entitlement";
import { inPeriod, type Period } from "./periods";
import { roundMoney as round } from "../shared/money";

export interface DayRow {
  date: string;
  staffId: string;
  staffName: string;
  count: number;
  total: number;
  repair: number;
  retail: number;
}

export function dailyBreakdown(
  transactions: readonly Tx[],
  daily: readonly DailySalesRow[],
  staff: readonly StaffMember[],
  period: Period,
): DayRow[] {
  const names = new Map(staff.map((s) => [s.id, staffName(s)]));
  const byDay = new Map<string, Tx[]>();
  for (const tx of transactions) {
    if (!tx.staff_id || tx.type === "warranty_claim" || !inPeriod(tx.created_at, period)) continue;
    const day = localDate(new Date(String(tx.created_at)));
    byDay.set(day, [...(byDay.get(day) ?? []), tx]);
  }
  const rows: DayRow[] = [];
  for (const [date, txs] of byDay) {
    for (const [staffId, r] of computeStaffRevenue(txs)) {
      rows.push({
        date,
        staffId,
        staffName: names.get(staffId) ?? (String(txs.find((t) => t.staff_id === staffId)?.staff_name ?? "") || "Staff member"),
        count: new Set(r.lines.map((l) => l.txId)).size,
        total: r.total,
        repair: round(r.repair_labour + r.repair_accessories),
        retail: r.retail,
      });
    }
  }
  if (!rows.length) {
    const start = localDate(period.start);
    const end = localDate(period.end);
    for (const d of daily) {
      if (d.sale_date < start || d.sale_date > end) continue;
      const total = Number(d.total_revenue ?? 0);
      rows.push({
        date: d.sale_date,
        staffId: String(d.staff_id ?? ""),
        staffName: String(d.staff_name ?? "") || names.get(String(d.staff_id ?? "")) || "—",
        count: Number(d.transaction_count ?? 0),
        total,
        repair: Number(d.repair_revenue ?? 0),
        retail: Number(d.retail_revenue ?? 0),
      });
    }
  }
  return rows.sort((a, b) => b.date.localeCompare(a.date) || a.staffName.localeCompare(b.staffName));
}
