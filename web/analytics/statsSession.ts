// One statistics computation held for a page: the engine's figures without the
// bulky parts (the single sales under each category and the sold lines), which
// the page asks for only when it shows them. The same session runs in a worker
// (analytics/statsWorker.ts) or, where there is none, on the page.
import { readPeriodRows } from "../data/periodRows";
import { firstLinkedRepairId } from "../shared/repairLines";
import { addUpTrees, figuresOfDays, repairsByIdOf, type DayFigures, type DayInputs, type DaySpan, type KeptTree } from "./dayFigures";
import { computeStatsInsights, type InsightsInput, type SeriesPoint, type StatsInsights } from "./insights";
import {
  analyticsContext,
  categorySales,
  computeSalesAnalytics,
  filterSoldLines,
  type AnalyticsContext,
  type CategoryNode,
  type Row,
  type SoldLineEntry,
  type SoldLineFilter,
} from "./salesAnalytics";

const SOLD_LINES_SHOWN = 300;

export interface SoldLinesAnswer {
  total: number;
  lines: SoldLineEntry[];
  /** The categories of the lines that match the query, and the folders of those in the chosen category. */
  categories: string[];
  folders: string[];
}

/**
 * The insights as the page is handed them: each product's series left out (a year of them for every
 * product sold is most of the answer, and the page's thread reads all it is handed), given for the
 * product staff pick by `productSeries`.
 */
export type StatsSummary = StatsInsights;

const byName = (a: string, b: string) => a.toLowerCase().localeCompare(b.toLowerCase());

export class StatsSession {
  private result: StatsInsights | null = null;
  private input: InsightsInput | null = null;
  private soldLinesOfRun: SoldLineEntry[] | null = null;
  private dayInputs: { inputs: DayInputs; ctx: AnalyticsContext; repairsById: Map<string, Row> } | null = null;

  run(input: InsightsInput): StatsSummary {
    this.input = input;
    this.soldLinesOfRun = null;
    this.result = computeStatsInsights({ ...input, withSales: false, withSoldLines: false });
    return { ...this.result, products: this.result.products.map((p) => ({ ...p, series: [] })) };
  }

  /** The series of one product of the last run (none for a product it did not sell). */
  productSeries(key: string): SeriesPoint[] {
    return this.result?.products.find((p) => p.key === key)?.series ?? [];
  }

  /** The single sales under a root's child (child "": under the root itself). */
  children(root: string, child: string): CategoryNode[] {
    return this.result ? categorySales(this.result.analytics, root, child) : [];
  }

  /** The period's sold lines, worked out the first time the search asks for them, after the figures are shown. */
  private allSoldLines(): SoldLineEntry[] {
    if (!this.soldLinesOfRun)
      this.soldLinesOfRun = this.input ? computeSalesAnalytics({ ...this.input, withSales: false, withSoldLines: true }).soldLines : [];
    return this.soldLinesOfRun;
  }

  /** What `figuresOfDays` works single days out with, until set again: the stock's and repairs' lookups are built once. */
  setDayInputs(inputs: DayInputs): void {
    this.dayInputs = { inputs, ctx: analyticsContext(inputs), repairsById: repairsByIdOf(inputs.repairs) };
  }

  /** The figures of single days from the given rows (each day's own), with the day inputs set last. */
  figuresOfDays(rows: readonly Row[], days: readonly DaySpan[]): { day: string; figures: DayFigures }[] {
    const set = this.dayInputs ?? { inputs: {}, ctx: analyticsContext({}), repairsById: new Map<string, Row>() };
    const first = days[0];
    const last = days[days.length - 1];
    if (!first) return [];
    return figuresOfDays(
      { ...set.inputs, transactions: rows, start: new Date(first.start), end: new Date(last.end) },
      days,
      set.ctx,
      set.repairsById,
    );
  }

  soldLines(filter: SoldLineFilter): SoldLinesAnswer {
    const all = this.allSoldLines();
    const byQuery = filter.query ? filterSoldLines(all, { query: filter.query }) : all;
    const categories = [...new Set(byQuery.map((l) => l.category))].sort(byName);
    const inCategory = filter.category
      ? byQuery.filter((l) => l.category.toLowerCase() === filter.category!.trim().toLowerCase())
      : byQuery;
    const folders = [...new Set(inCategory.map((l) => l.folder).filter((f): f is string => !!f))];
    if (filter.folder && !folders.includes(filter.folder)) folders.push(filter.folder);
    const any = !!(filter.query?.trim() || filter.category || filter.folder);
    const lines = any ? filterSoldLines(all, filter) : [];
    return { total: lines.length, lines: lines.slice(0, SOLD_LINES_SHOWN), categories, folders: folders.sort(byName) };
  }
}

/** A period read where the engine runs: what the page needs of its rows besides the figures. */
export interface HeldPeriod {
  count: number;
  /** This device's sales of the period not pushed yet. */
  pendingLocalCount: number;
  /** The repairs the period's transactions are for. */
  linkedRepairIds: string[];
}

/** The period of this device's rows the engine reads for itself (stored times, both included). */
export interface PeriodToRead {
  shopId: string;
  start: string;
  end: string;
  /** The ids this device deleted, left out. */
  deleted: string[];
}

/** The repairs a period's transactions are for (each transaction's first linked one, as the figures read it). */
export function repairIdsOfPeriod(transactions: readonly Record<string, unknown>[]): Set<string> {
  const linked = new Set<string>();
  for (const tx of transactions) {
    const id = (tx.repair_id as string | null) || firstLinkedRepairId(tx);
    if (id) linked.add(id);
  }
  return linked;
}

/** Reads the period from this device's database into `held`, the rows the next run works over. */
async function readHeldPeriod(held: { rows: Record<string, unknown>[] }, period: PeriodToRead): Promise<HeldPeriod> {
  const read = await readPeriodRows(period.shopId, period.start, period.end, new Set(period.deleted));
  held.rows = read.transactions;
  return {
    count: read.transactions.length,
    pendingLocalCount: read.pendingLocalCount,
    linkedRepairIds: [...repairIdsOfPeriod(read.transactions)],
  };
}

// ---- Messages between the page and the worker ---------------------------------------------

export type StatsRequest =
  | { id: number; kind: "rows"; rows: Record<string, unknown>[]; reset: boolean }
  | { id: number; kind: "readPeriod"; period: PeriodToRead }
  | { id: number; kind: "run"; input: Omit<InsightsInput, "transactions"> }
  | { id: number; kind: "children"; root: string; child: string }
  | { id: number; kind: "soldLines"; filter: SoldLineFilter }
  | { id: number; kind: "productSeries"; key: string }
  | { id: number; kind: "dayInputs"; inputs: DayInputs }
  | { id: number; kind: "dayFigures"; rows: Row[]; days: DaySpan[] }
  | { id: number; kind: "addUpTrees"; trees: KeptTree[] };

export type StatsAnswer = { id: number; value: unknown } | { id: number; error: string };

/**
 * The worker's side: the rows are read from this device's database where the engine runs, or arrive
 * in pieces (so no one message holds the page); then the run.
 */
export function answerStats(session: StatsSession, held: { rows: Record<string, unknown>[] }, request: StatsRequest): unknown {
  switch (request.kind) {
    case "readPeriod":
      return readHeldPeriod(held, request.period);
    case "rows":
      if (request.reset) held.rows = [];
      for (const r of request.rows) held.rows.push(r);
      return held.rows.length;
    case "run":
      return session.run({ ...request.input, transactions: held.rows });
    case "children":
      return session.children(request.root, request.child);
    case "soldLines":
      return session.soldLines(request.filter);
    case "productSeries":
      return session.productSeries(request.key);
    case "dayInputs":
      session.setDayInputs(request.inputs);
      return null;
    case "dayFigures":
      return session.figuresOfDays(request.rows, request.days);
    case "addUpTrees":
      return addUpTrees(request.trees);
  }
}
