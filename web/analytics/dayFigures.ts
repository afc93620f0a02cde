// The figures of single days, kept on the device once a day is closed, so that a period's first
// figures are the sum of its closed days' and the engine's over the rest (today, and the days not
// yet kept). A day's figures are the engine's own over that day's rows; only what adds up across
// days is kept: the money sums and counts, the daily trend and the payment-method totals.
import { orderBreakdown, type Tile } from "../settings/saleLines";
import { roundMoney } from "../shared/money";
import { localDayKey, storedTimeOf } from "../shared/localDays";
import {
  analyticsContext,
  computeSalesAnalytics,
  type AnalyticsContext,
  type AnalyticsInput,
  type DailyPoint,
  type InventoryRow,
  type PaymentEntry,
  type SalesAnalytics,
} from "./salesAnalytics";

const SUMS = [
  "grossSales",
  "netSales",
  "totalCost",
  "grossProfit",
  "repairLabourGross",
  "repairLabourProfit",
  "repairAccessoriesGross",
  "repairAccessoriesProfit",
  "retailGross",
  "retailProfit",
  "refunds",
  "tradeInsOut",
  "netAfterOuts",
  "transactionCount",
] as const;

type SumKey = (typeof SUMS)[number];

export interface DayFigures {
  sums: Record<SumKey, number>;
  dailyTrend: DailyPoint[];
  paymentBreakdown: PaymentEntry[];
  /**
   * A hash of each receipt number the day's rows hold, once each: a period counts one row a receipt,
   * so a day sharing a receipt with another day of the period is worked out with it from the rows.
   */
  receipts: number[];
}

/** One local day: its date and its first and last millisecond. */
export interface DaySpan {
  day: string;
  start: number;
  end: number;
}

/** The part of a result that adds up across days (and the hashes of the receipts it was worked out from). */
export function dayFiguresOf(a: SalesAnalytics, receipts: number[] = []): DayFigures {
  const sums = {} as Record<SumKey, number>;
  for (const k of SUMS) sums[k] = a[k];
  return { sums, dailyTrend: a.dailyTrend, paymentBreakdown: a.paymentBreakdown, receipts };
}

/** A 32-bit hash of a text (FNV-1a). */
function textHash(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return h >>> 0;
}

/** The hash of each receipt number of these rows, once each (rows without one have none). */
export function receiptHashes(rows: readonly { receipt_number?: unknown }[]): number[] {
  const out = new Set<number>();
  for (const r of rows) {
    const receipt = typeof r.receipt_number === "string" ? r.receipt_number.trim() : "";
    if (receipt) out.add(textHash(receipt));
  }
  return [...out];
}

/** Whether a kept value has the shape of a day's figures (a row from an older program is worked out again). */
export function isDayFigures(v: unknown): v is DayFigures {
  const f = v as DayFigures | null;
  return (
    !!f &&
    typeof f === "object" &&
    !!f.sums &&
    SUMS.every((k) => typeof f.sums[k] === "number") &&
    Array.isArray(f.dailyTrend) &&
    Array.isArray(f.paymentBreakdown) &&
    Array.isArray(f.receipts)
  );
}

/** The figures of several parts of a period added up, as the engine gives them without the category tree and sold lines. */
export function addUpFigures(parts: readonly DayFigures[], repairCount: number): SalesAnalytics {
  const sums = {} as Record<SumKey, number>;
  for (const k of SUMS) sums[k] = 0;
  const days = new Map<string, DailyPoint>();
  const methods = new Map<string, PaymentEntry>();
  for (const part of parts) {
    for (const k of SUMS) sums[k] += part.sums[k];
    for (const p of part.dailyTrend) {
      const d = days.get(p.date);
      if (d) {
        d.gross += p.gross;
        d.profit += p.profit;
      } else days.set(p.date, { ...p });
    }
    for (const p of part.paymentBreakdown) {
      const m = methods.get(p.method);
      if (m) {
        m.amount += p.amount;
        m.transactionCount += p.transactionCount;
      } else methods.set(p.method, { ...p });
    }
  }
  const paymentBreakdown = orderBreakdown([...methods.values()].map((m) => ({ ...m, amount: roundMoney(m.amount) })));
  const dailyTrend = [...days.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return { ...sums, repairCount, categoryBreakdown: [], dailyTrend, paymentBreakdown, soldLines: [] };
}

const dayStartOf = (t: number) => {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
};
const nextDayStart = (dayStart: number) => {
  const d = new Date(dayStart);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
};

/** The closed days (over before today began) that lie wholly inside a period, oldest first. */
export function closedDaysWithin(range: { start: Date; end: Date }, now: Date = new Date()): DaySpan[] {
  const today = dayStartOf(now.getTime());
  const start = range.start.getTime();
  const end = Math.min(range.end.getTime(), today - 1);
  const out: DaySpan[] = [];
  for (let s = dayStartOf(start) < start ? nextDayStart(dayStartOf(start)) : start; ;) {
    const next = nextDayStart(s);
    if (next - 1 > end) break;
    out.push({ day: localDayKey(s), start: s, end: next - 1 });
    s = next;
  }
  return out;
}

/** The spans of a period outside the given days (which lie inside it, oldest first). */
export function spansOutside(range: { start: Date; end: Date }, days: readonly DaySpan[]): { start: Date; end: Date }[] {
  const out: { start: Date; end: Date }[] = [];
  let from = range.start.getTime();
  for (const d of days) {
    if (d.start > from) out.push({ start: new Date(from), end: new Date(d.start - 1) });
    from = d.end + 1;
  }
  if (from <= range.end.getTime()) out.push({ start: new Date(from), end: range.end });
  return out;
}

/**
 * What else than the sales a day's figures are worked out with: the stock items' costs and categories,
 * the till's tree and the shop's categories. A kept day worked out with others is worked out again.
 */
export function figuresStamp(
  inventory: readonly InventoryRow[],
  tiles: readonly Tile[] | null | undefined,
  categories: readonly string[] | null | undefined,
): string {
  // Summed and folded per item, so the order the items were read in does not matter.
  let sum = 0;
  let folded = 0;
  const add = (text: string) => {
    const h = textHash(text);
    sum = (sum + h) >>> 0;
    folded = (folded ^ Math.imul(h, 0x9e3779b1)) >>> 0;
  };
  for (const item of inventory) if (item?.id) add(`i\u001f${item.id}\u001f${item.category ?? ""}\u001f${item.cost_price ?? ""}`);
  for (const t of tiles ?? []) add(`t\u001f${t.id}\u001f${t.name}\u001f${t.parent_id ?? ""}\u001f${String(t.type ?? "")}`);
  add(`c\u001f${(categories ?? []).join("\u001f")}`);
  return `${inventory.length}.${sum.toString(36)}.${folded.toString(36)}`;
}

/** What a day's figures are worked out with besides its sales. */
export type DayInputs = Pick<AnalyticsInput, "inventory" | "posServices" | "configuredCategories">;

/**
 * Each day's figures, from the rows of the period (each day's own rows, with the stock and tree of the
 * period); `ctx`, when given, is `analyticsContext` of the same stock and tree, built once for many calls.
 */
export function figuresOfDays(
  input: AnalyticsInput,
  days: readonly DaySpan[],
  ctx: AnalyticsContext = analyticsContext(input),
): { day: string; figures: DayFigures }[] {
  if (!days.length) return [];
  const buckets = days.map(() => [] as AnalyticsInput["transactions"][number][]);
  const starts = days.map((d) => d.start);
  for (const row of input.transactions) {
    const t = row.created_at ? storedTimeOf(String(row.created_at)) : NaN;
    if (!(t >= starts[0])) continue;
    // The last day starting at or before the row's time.
    let lo = 0;
    let hi = days.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= t) lo = mid;
      else hi = mid - 1;
    }
    if (t <= days[lo].end) buckets[lo].push(row);
  }
  return days.map((d, i) => ({
    day: d.day,
    figures: dayFiguresOf(
      computeSalesAnalytics(
        {
          ...input,
          transactions: buckets[i],
          repairs: [],
          start: new Date(d.start),
          end: new Date(d.end),
          withSales: false,
          withSoldLines: false,
        },
        ctx,
      ),
      receiptHashes(buckets[i]),
    ),
  }));
}
