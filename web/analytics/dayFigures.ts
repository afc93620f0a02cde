// The figures of single days, kept on the device once a day is closed, so that a period's first
// figures are the sum of its closed days' and the engine's over the rest (today, and the days not
// yet kept). A day's figures are the engine's own over that day's rows; only what adds up across
// days is kept: the money sums and counts, the daily trend, the payment-method totals and the
// category tree without its single sales.
import { orderBreakdown, repairLineLabel, type Tile } from "../settings/saleLines";
import { roundMoney } from "../shared/money";
import { localDayKey, storedTimeOf } from "../shared/localDays";
import { firstLinkedRepairId } from "../shared/repairLines";
import {
  addUpCategoryTrees,
  analyticsContext,
  categoryTreeParts,
  computeSalesAnalytics,
  parseItemsArray,
  type AnalyticsContext,
  type AnalyticsInput,
  type CategoryNode,
  type DailyPoint,
  type InventoryRow,
  type PaymentEntry,
  type Row,
  type SalesAnalytics,
  type TreePart,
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
  tree: KeptTree;
  /**
   * The repairs the day's sales name, each with how it named its labour then (its ticket and device,
   * "" when this device had no such repair): a day whose repairs now read otherwise is worked out again.
   */
  repairLabels: [string, string][];
}

/** One local day: its date and its first and last millisecond. */
export interface DaySpan {
  day: string;
  start: number;
  end: number;
}

/** The part of a result that adds up across days (and the hashes of the receipts it was worked out from). */
export function dayFiguresOf(a: SalesAnalytics, receipts: number[] = [], repairLabels: [string, string][] = []): DayFigures {
  const sums = {} as Record<SumKey, number>;
  for (const k of SUMS) sums[k] = a[k];
  return {
    sums,
    dailyTrend: a.dailyTrend,
    paymentBreakdown: a.paymentBreakdown,
    receipts,
    tree: packTree(categoryTreeParts(a)),
    repairLabels,
  };
}

/**
 * A day's category tree as kept: its nodes one after another, each followed by its children, their
 * texts in one JSON text and their numbers in one array. A year of days is read at every opening of
 * the statistics page, and a few hundred objects for each day would make that read a long one.
 */
export interface KeptTree {
  roots: number;
  /** Each node's name, its newest line's time as stored and that line's receipt ("" for none). */
  texts: string;
  /** Each node's count of children, units, transactions, gross, cost, newest time and single sales. */
  nums: Float64Array;
  /** The nodes with labour: the node's place, its repair ("" for none) and the repairs it counted. */
  labour: [number, string, string[]][];
}

const NUMS = 7;

function packTree(parts: readonly TreePart[]): KeptTree {
  const texts: string[] = [];
  const nums: number[] = [];
  const labour: [number, string, string[]][] = [];
  const add = (list: readonly TreePart[]) => {
    for (const p of list) {
      const at = texts.length / 3;
      texts.push(p.name, p.soldAt, p.receipt ?? "");
      nums.push(p.subs?.length ?? 0, p.units, p.tx, p.gross, p.cost, p.time, p.sales);
      if (p.repairId || p.repairs) labour.push([at, p.repairId ?? "", p.repairs ?? []]);
      if (p.subs) add(p.subs);
    }
  };
  add(parts);
  return { roots: parts.length, texts: JSON.stringify(texts), nums: Float64Array.from(nums), labour };
}

function unpackTree(tree: KeptTree): TreePart[] {
  const texts = JSON.parse(tree.texts) as string[];
  const { nums } = tree;
  const labour = new Map(tree.labour.map(([at, repairId, repairs]) => [at, { repairId, repairs }]));
  let next = 0;
  const read = (count: number): TreePart[] => {
    const out: TreePart[] = [];
    for (let k = 0; k < count; k++) {
      const at = next++;
      const o = at * NUMS;
      const p: TreePart = {
        name: texts[at * 3],
        soldAt: texts[at * 3 + 1],
        receipt: texts[at * 3 + 2] || null,
        units: nums[o + 1],
        tx: nums[o + 2],
        gross: nums[o + 3],
        cost: nums[o + 4],
        time: nums[o + 5],
        sales: nums[o + 6],
      };
      const l = labour.get(at);
      if (l?.repairId) p.repairId = l.repairId;
      if (l?.repairs.length) p.repairs = l.repairs;
      if (nums[o]) p.subs = read(nums[o]);
      out.push(p);
    }
    return out;
  };
  return read(tree.roots);
}

function isKeptTree(v: unknown): v is KeptTree {
  const t = v as KeptTree | null;
  return !!t && typeof t.roots === "number" && typeof t.texts === "string" && ArrayBuffer.isView(t.nums) && Array.isArray(t.labour);
}

/** How a repair names its labour in the category tree, "" for one not on this device. */
const labelOf = (repair: Row | undefined) => (repair ? repairLineLabel(repair) : "");

/** The repairs these rows name (the sale's, its lines'), found in `repairsById` or not. */
function namedRepairs(rows: readonly Row[], repairsById: ReadonlyMap<string, Row>): Map<string, Row | undefined> {
  const out = new Map<string, Row | undefined>();
  const add = (id: unknown) => {
    if (typeof id === "string" && id && !out.has(id)) out.set(id, repairsById.get(id));
  };
  for (const tx of rows) {
    add(tx.repair_id);
    add(firstLinkedRepairId(tx));
    for (const line of parseItemsArray(tx.items)) if (line && typeof line === "object") add(line.repair_id);
  }
  return out;
}

/** The shop's repairs by id. */
export function repairsByIdOf(repairs: readonly Row[] | undefined): Map<string, Row> {
  const out = new Map<string, Row>();
  for (const r of repairs ?? []) if (r && r.id) out.set(String(r.id), r);
  return out;
}

/** Whether a kept day's repairs still name their labour as when it was worked out. */
export function repairLabelsHold(figures: DayFigures, repairsById: ReadonlyMap<string, Row>): boolean {
  return figures.repairLabels.every(([id, label]) => labelOf(repairsById.get(id)) === label);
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
    Array.isArray(f.receipts) &&
    isKeptTree(f.tree) &&
    Array.isArray(f.repairLabels)
  );
}

/**
 * The figures of several parts of a period added up, as the engine gives them without the category
 * tree (`addUpTrees` adds theirs up), the single sales and sold lines.
 */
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

/** The category tree of a period from the kept trees of its parts, as the engine gives it without the single sales. */
export function addUpTrees(trees: readonly KeptTree[]): CategoryNode[] {
  return addUpCategoryTrees(trees.map(unpackTree));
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

/** What a day's figures are worked out with besides its sales (the repairs name the labour in the tree). */
export type DayInputs = Pick<AnalyticsInput, "inventory" | "posServices" | "configuredCategories" | "repairs">;

/**
 * Each day's figures, from the rows of the period (each day's own rows, with the stock, tree and repairs
 * of the period); `ctx` and `repairsById`, when given, are `analyticsContext` and `repairsByIdOf` of the
 * same, built once for many calls.
 */
export function figuresOfDays(
  input: AnalyticsInput,
  days: readonly DaySpan[],
  ctx: AnalyticsContext = analyticsContext(input),
  repairsById: ReadonlyMap<string, Row> = repairsByIdOf(input.repairs),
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
  return days.map((d, i) => {
    // Only the repairs the day's sales name: its labour's names; the day's count of new repairs is not kept.
    const named = namedRepairs(buckets[i], repairsById);
    const repairs = [...named.values()].filter((r): r is Row => !!r);
    return {
      day: d.day,
      figures: dayFiguresOf(
        computeSalesAnalytics(
          {
            ...input,
            transactions: buckets[i],
            repairs,
            start: new Date(d.start),
            end: new Date(d.end),
            withSales: false,
            withSoldLines: false,
          },
          ctx,
        ),
        receiptHashes(buckets[i]),
        [...named].map(([id, repair]) => [id, labelOf(repair)]),
      ),
    };
  });
}
