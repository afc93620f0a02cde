// Rankings, growth, time series, a straight-line forecast and the plain-words
// insights of one period, built on the engine's figures.
import { inventoryIdOfLine, isRepairCategoryName, repairCategoryPath } from "../settings/saleLines";
import { firstLinkedRepairId } from "../shared/repairLines";
import { localDayKey, localDayKeys } from "./periods";
import { marginPercent } from "./rounding";
import {
  analyticsContext,
  computeSalesAnalytics,
  isRepairLabourLine,
  lineMoney,
  parseItemsArray,
  timedPeriodRows,
  type AnalyticsContext,
  type AnalyticsInput,
  type DailyPoint,
  type Row,
  type SalesAnalytics,
} from "./salesAnalytics";

export type Granularity = "day" | "week" | "month";
export const TOP_N_CHOICES = [3, 5, 10, 15, 25] as const;
const FORECAST_DAYS = 14;
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const WEEKDAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

export interface InsightsInput extends AnalyticsInput {
  granularity?: Granularity;
  topN?: number;
  forecastDays?: number;
  /** The shop's currency symbol for the forecast's words. */
  currencySymbol?: string;
}

export interface SeriesPoint {
  period: string;
  label: string;
  gross: number;
  units: number;
  profit: number;
}

export interface ProductStat {
  key: string;
  label: string;
  category: string;
  units: number;
  gross: number;
  profit: number;
  marginPct: number;
  avgUnitPrice: number;
  series: SeriesPoint[];
}

export interface CategoryStat {
  category: string;
  units: number;
  gross: number;
  profit: number;
  marginPct: number;
  sharePct: number;
  growthPct: number | null;
  series: SeriesPoint[];
}

export interface ForecastPoint {
  date: string;
  actual: number | null;
  forecast: number;
  lower: number;
  upper: number;
}

export interface Insight {
  id: string;
  tone: "info" | "positive" | "action" | "warning";
  title: string;
  detail: string;
}

export interface StatsInsights {
  analytics: SalesAnalytics;
  saleCount: number;
  lineCount: number;
  products: ProductStat[];
  topProducts: ProductStat[];
  categories: CategoryStat[];
  categorySeries: { category: string; series: SeriesPoint[] }[];
  dailyRevenue: { date: string; gross: number; profit: number }[];
  dayOfWeek: { day: string; gross: number; units: number }[];
  forecast: ForecastPoint[];
  next7: number;
  next14: number;
  next30: number;
  trend: "up" | "down" | "flat";
  trendChangePct: number | null;
  avgDailyGross: number;
  insights: Insight[];
}

const pad = (n: number) => String(n).padStart(2, "0");
const isoDay = localDayKey;

/** The week key of a local date: year, "-W" and ceil((day of year + weekday of 1 January + 1) / 7). */
export function weekKey(d: Date): string {
  const jan1 = new Date(d.getFullYear(), 0, 1);
  const dayOfYear = Math.round((new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() - jan1.getTime()) / 86_400_000);
  return `${d.getFullYear()}-W${pad(Math.ceil((dayOfYear + jan1.getDay() + 1) / 7))}`;
}

// Made once: a formatter made for each date costs more than the rest of the date's work.
const monthLabel = new Intl.DateTimeFormat("en-GB", { month: "short", year: "2-digit" });
const dayLabel = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short" });

function periodOf(date: Date, g: Granularity): { key: string; label: string } {
  if (g === "month") {
    return {
      key: `${date.getFullYear()}-${pad(date.getMonth() + 1)}`,
      label: monthLabel.format(date),
    };
  }
  if (g === "week") {
    const key = weekKey(date);
    return { key, label: key.replace("-W", " W") };
  }
  return { key: isoDay(date), label: dayLabel.format(date) };
}

class Series {
  private points = new Map<string, SeriesPoint>();
  // Sales come in time order: most adds go to the period of the one before.
  private last: SeriesPoint | null = null;
  add(p: { key: string; label: string }, gross: number, units: number, profit: number) {
    let s = this.last !== null && this.last.period === p.key ? this.last : this.points.get(p.key);
    if (!s) {
      s = { period: p.key, label: p.label, gross: 0, units: 0, profit: 0 };
      this.points.set(p.key, s);
    }
    this.last = s;
    s.gross += gross;
    s.units += units;
    s.profit += profit;
  }
  list(): SeriesPoint[] {
    return [...this.points.values()].sort((a, b) => (a.period < b.period ? -1 : a.period > b.period ? 1 : 0));
  }
  /** A point for every one of `periods` (in their order), 0 where this series sold nothing: a line is drawn through gaps. */
  over(periods: readonly { period: string; label: string }[]): SeriesPoint[] {
    return periods.map((p) => this.points.get(p.period) ?? { period: p.period, label: p.label, gross: 0, units: 0, profit: 0 });
  }
  periods(): { period: string; label: string }[] {
    return this.list().map(({ period, label }) => ({ period, label }));
  }
}

/** A "YYYY-MM-DD" date at noon local time, so that no clock change moves its weekday. */
const noonOf = (day: string) => {
  const [y, m, d] = day.slice(0, 10).split("-").map(Number);
  return new Date(y, (m || 1) - 1, d || 1, 12);
};

function growthOf(first: number, second: number): number | null {
  if (first > 0 && second > 0) return ((second - first) / first) * 100;
  if (second > 0 && !(first > 0)) return 100;
  if (first > 0 && !(second > 0)) return -100;
  return null;
}

/** Least squares through (index, value): slope, intercept and the spread of the residuals. */
export function linearFit(values: readonly number[]): { slope: number; intercept: number; spread: number } {
  const n = values.length;
  if (n < 2) return { slope: 0, intercept: n === 1 ? values[0] : 0, spread: 0 };
  let sx = 0;
  let sy = 0;
  let sxx = 0;
  let sxy = 0;
  values.forEach((y, x) => {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  });
  const den = n * sxx - sx * sx;
  let slope = 0;
  let intercept = sy / n;
  if (Math.abs(den) >= 1e-9) {
    slope = (n * sxy - sx * sy) / den;
    intercept = (sy - slope * sx) / n;
  }
  const ss = values.reduce((s, y, x) => s + (y - (slope * x + intercept)) ** 2, 0);
  return { slope, intercept, spread: Math.sqrt(ss / (n - 1)) };
}

const whole = (n: number) => Math.round(n);

interface Tally {
  p: Omit<ProductStat, "marginPct" | "avgUnitPrice" | "series"> & { s: Series };
  cs: Series;
  halves: [number, number];
}

/** Each line of the period's sales added to its weekday, its product and its category (by period and by half). */
function tallyLines(rows: Row[], times: ArrayLike<number>, ctx: AnalyticsContext, granularity: Granularity, mid: number) {
  const weekday = WEEKDAYS.map((day) => ({ day, gross: 0, units: 0 }));
  const products = new Map<string, Tally["p"]>();
  const catSeries = new Map<string, Series>();
  const catHalves = new Map<string, [number, number]>();
  // The fallback cost here is the stock item named by the line id before its first ":".
  const costs = new Map<string, number | null>();
  const costOfItem = (id: string) => {
    let cost = costs.get(id);
    if (cost === undefined) {
      const item = ctx.inventoryById.get(id.split(":")[0]) ?? ctx.inventoryById.get(inventoryIdOfLine(id));
      cost = item && item.cost_price != null && Number.isFinite(Number(item.cost_price)) ? Number(item.cost_price) : null;
      costs.set(id, cost);
    }
    return cost;
  };
  const scratch = { units: 0, gross: 0, cost: 0, profit: 0 };
  // Where a line without its own product detail adds up, by its resolved line: most lines are the same few hundred.
  const byLine = new Map<object, Tally>();
  let lineCount = 0;
  const repairRootName = (p: Parameters<typeof repairCategoryPath>[0]) => repairCategoryPath(p, ctx.categories, ctx.tiles).root;

  // A date's period and weekday are worked out once: many sales share a day, and en-GB labels are dear.
  const days = new Map<string, { date: Date; period: { key: string; label: string } }>();
  const dayKeyOf = localDayKeys();
  for (let r = 0; r < rows.length; r++) {
    const tx = rows[r];
    // The sale's own local date: a sale at 00:30 in summer is stored as 23:30 the day before in UTC.
    const time = times[r];
    const dayKey = dayKeyOf(time);
    let day = days.get(dayKey);
    if (!day) {
      const date = noonOf(dayKey);
      days.set(dayKey, (day = { date, period: periodOf(date, granularity) }));
    }
    const { date, period } = day;
    const secondHalf = time > mid;
    const lines = parseItemsArray(tx.items);
    let linked: string | null | undefined;
    for (const line of lines) {
      if (!line || typeof line !== "object") continue;
      lineCount++;
      const m = lineMoney(line, costOfItem, scratch);
      const wd = weekday[date.getDay()];
      wd.gross += m.gross;
      wd.units += m.units;
      const resolved = ctx.resolve(line);
      const repairRelated =
        !!line.repair_id ||
        !!tx.repair_id ||
        tx.type === "repair_payment" ||
        !!(linked === undefined ? (linked = firstLinkedRepairId(tx)) : linked);
      const labour =
        repairRelated && isRepairLabourLine(line, isRepairCategoryName(resolved.path.root) || isRepairCategoryName(line.category));
      const detail = typeof line.product_detail === "string" && line.product_detail ? line.product_detail : "";
      const same = !detail && !labour;
      let tally = same ? byLine.get(resolved) : undefined;
      if (!tally) {
        const category = labour ? repairRootName(resolved.path) : resolved.path.root;
        const label = (detail || resolved.detail || String(line.name ?? "") || "Unknown item").slice(0, 120);
        const key = `${category}::${label.toLowerCase().replace(/\s+/g, " ")}`;
        let p = products.get(key);
        if (!p) products.set(key, (p = { key, label, category, units: 0, gross: 0, profit: 0, s: new Series() }));
        let cs = catSeries.get(category);
        if (!cs) catSeries.set(category, (cs = new Series()));
        let halves = catHalves.get(category);
        if (!halves) catHalves.set(category, (halves = [0, 0]));
        tally = { p, cs, halves };
        if (same) byLine.set(resolved, tally);
      }
      const { p, cs, halves } = tally;
      p.units += m.units;
      p.gross += m.gross;
      p.profit += m.profit;
      p.s.add(period, m.gross, m.units, m.profit);
      cs.add(period, m.gross, m.units, m.profit);
      halves[secondHalf ? 1 : 0] += m.gross;
    }
  }

  return { weekday, products, catSeries, catHalves, lineCount };
}

/** The products with their margin, average price and series, best sellers first. */
function productStats(products: ReturnType<typeof tallyLines>["products"]): ProductStat[] {
  return [...products.values()]
    .map(({ s, ...p }) => ({
      ...p,
      marginPct: p.gross > 0 ? marginPercent(p.gross, p.gross - p.profit) : 0,
      avgUnitPrice: p.units ? p.gross / p.units : 0,
      series: s.list(),
    }))
    .sort((a, b) => b.gross - a.gross);
}

/** Each root category's share, margin, growth between the period's halves and series. */
function categoryStats(
  roots: SalesAnalytics["categoryBreakdown"],
  catHalves: Map<string, [number, number]> | null,
  catSeries: Map<string, Series>,
): CategoryStat[] {
  const rootGross = roots.reduce((s, r) => s + r.gross, 0);
  // Every period in which anything sold, so that each category's series runs over the same points.
  const all = new Series();
  for (const s of catSeries.values()) for (const p of s.list()) all.add({ key: p.period, label: p.label }, 0, 0, 0);
  const periods = all.periods();
  return roots.map((r) => {
    const halves = catHalves?.get(r.category) ?? [0, 0];
    return {
      category: r.category,
      units: r.units,
      gross: r.gross,
      profit: r.profit,
      marginPct: r.gross > 0 ? marginPercent(r.gross, r.gross - r.profit) : 0,
      sharePct: rootGross ? (r.gross / rootGross) * 100 : 0,
      growthPct: catHalves ? growthOf(halves[0], halves[1]) : null,
      series: (catSeries.get(r.category) ?? new Series()).over(periods),
    };
  });
}

const DAY_MS = 86_400_000;

/**
 * The part of the period that has sales, from the start of the first sale's day (never before the
 * period's start) to the period's end, and its midpoint, which splits it for growth. A period longer
 * than two days whose sales began less than two days before its end has too little history to
 * compare: no span. (On All Time the period starts in 2000; its halves would hold no sale at all.)
 */
function salesSpan(times: ArrayLike<number>, start: Date, end: Date): { mid: number } | null {
  let first = Infinity;
  for (let i = 0; i < times.length; i++) if (times[i] < first) first = times[i];
  if (!Number.isFinite(first)) return null;
  const firstDay = new Date(first);
  const from = Math.max(start.getTime(), new Date(firstDay.getFullYear(), firstDay.getMonth(), firstDay.getDate()).getTime());
  const to = end.getTime();
  if (to - start.getTime() >= 2 * DAY_MS && to - from < 2 * DAY_MS) return null;
  return { mid: (from + to) / 2 };
}

/** A straight line through the daily totals, with a band of 1.5 spreads, run on for forecastDays. */
function forecastOf(daily: DailyPoint[], end: Date, forecastDays: number) {
  const fit = linearFit(daily.map((d) => d.gross));
  const band = 1.5 * fit.spread;
  const forecast: ForecastPoint[] = daily.map((d, i) => {
    const f = fit.slope * i + fit.intercept;
    return { date: d.date, actual: d.gross, forecast: f, lower: f - band, upper: f + band };
  });
  const lastDate = daily.length ? noonOf(daily[daily.length - 1].date) : new Date(end.getFullYear(), end.getMonth(), end.getDate(), 12);
  const future: number[] = [];
  for (let k = 1; k <= forecastDays; k++) {
    const i = daily.length - 1 + k;
    const f = Math.max(0, fit.slope * i + fit.intercept);
    future.push(f);
    const d = new Date(lastDate.getFullYear(), lastDate.getMonth(), lastDate.getDate() + k, 12);
    forecast.push({ date: isoDay(d), actual: null, forecast: f, lower: Math.max(0, f - band), upper: f + band });
  }
  const sumFirst = (n: number) => future.slice(0, n).reduce((s, v) => s + v, 0);

  return { forecast, sumFirst };
}

/** The last week's daily average against the first week's, and the period's daily average. */
function trendOf(daily: DailyPoint[]): Pick<StatsInsights, "trend" | "trendChangePct" | "avgDailyGross"> {
  const n = daily.length;
  const span = Math.max(1, Math.min(7, n));
  const firstMean = daily.slice(0, 7).reduce((s, d) => s + d.gross, 0) / span;
  const lastMean = daily.slice(-7).reduce((s, d) => s + d.gross, 0) / span;
  const trendChangePct = firstMean > 0 ? ((lastMean - firstMean) / firstMean) * 100 : null;
  const trend = trendChangePct === null ? "flat" : trendChangePct > 5 ? "up" : trendChangePct < -5 ? "down" : "flat";
  const total = daily.reduce((s, d) => s + d.gross, 0);
  const avgDailyGross = n ? total / n : 0;

  return { trend, trendChangePct, avgDailyGross };
}

/** The plain-words findings shown above the charts. */
function insightsOf(
  categories: CategoryStat[],
  productList: ProductStat[],
  weekday: { day: string; gross: number; units: number }[],
  { trend, trendChangePct }: ReturnType<typeof trendOf>,
  next7: number,
  symbol: string,
): Insight[] {
  const insights: Insight[] = [];
  const top = categories[0];
  if (top)
    insights.push({
      id: "top-category",
      tone: "info",
      title: `${top.category} leads revenue`,
      detail: `${whole(top.sharePct)}% of gross (${whole(top.units)} units). Matches your Stats category breakdown.`,
    });
  const highMargin = productList.filter((p) => p.marginPct >= 40 && p.gross >= 50).slice(0, 3);
  if (highMargin.length)
    insights.push({
      id: "high-margin",
      tone: "positive",
      title: "High-margin sellers",
      detail: `${highMargin.map((p) => p.label).join(", ")} — push at checkout for profit lift.`,
    });
  const fast = productList.filter((p) => p.units >= 3).slice(0, 3);
  if (fast.length)
    insights.push({
      id: "fast-movers",
      tone: "action",
      title: "Fast movers — check stock",
      detail: `${fast.map((p) => `${p.label} (${whole(p.units)} sold)`).join("; ")}.`,
    });
  const growing = categories.filter((c) => c.growthPct !== null && c.growthPct > 15).slice(0, 2);
  if (growing.length)
    insights.push({
      id: "growing",
      tone: "positive",
      title: "Growing categories",
      detail: `${growing.map((c) => `${c.category} (+${whole(c.growthPct!)}%)`).join(", ")}.`,
    });
  const declining = categories.filter((c) => c.growthPct !== null && c.growthPct < -15 && c.gross > 20).slice(0, 2);
  if (declining.length)
    insights.push({
      id: "declining",
      tone: "warning",
      title: "Slowing categories",
      detail: `${declining.map((c) => `${c.category} (${whole(c.growthPct!)}%)`).join(", ")}.`,
    });
  let busiest = 0;
  let quietest = 0;
  weekday.forEach((d, i) => {
    if (d.gross > weekday[busiest].gross) busiest = i;
    if (d.gross < weekday[quietest].gross) quietest = i;
  });
  if (weekday[busiest].gross > 0)
    insights.push({
      id: "dow",
      tone: "info",
      title: `${WEEKDAY_NAMES[busiest]} is your busiest day`,
      detail: `Quietest: ${WEEKDAY_NAMES[quietest]}.`,
    });
  if (trend === "up")
    insights.push({
      id: "trend-up",
      tone: "positive",
      title: "Sales trending up",
      detail: `Recent daily average ${whole(trendChangePct!)}% above period start. Next 7 days ~${symbol}${whole(next7)} projected.`,
    });
  if (trend === "down")
    insights.push({
      id: "trend-down",
      tone: "warning",
      title: "Sales trending down",
      detail: `Recent daily average ${whole(Math.abs(trendChangePct!))}% below period start.`,
    });

  return insights;
}

export function computeStatsInsights(input: InsightsInput): StatsInsights {
  const granularity = input.granularity ?? "day";
  const topN = TOP_N_CHOICES.includes(input.topN as (typeof TOP_N_CHOICES)[number]) ? (input.topN as number) : 10;
  const forecastDays = input.forecastDays ?? FORECAST_DAYS;
  const symbol = input.currencySymbol ?? "£";
  const ctx = analyticsContext(input);
  const period = timedPeriodRows(input);
  const analytics = computeSalesAnalytics(input, ctx, period);
  const start = input.start instanceof Date ? input.start : new Date(input.start);
  const end = input.end instanceof Date ? input.end : new Date(input.end);
  const rows: Row[] = [];
  const kept = new Float64Array(period.rows.length);
  period.rows.forEach((r, i) => {
    if (r.type === "refund" || r.type === "warranty_claim") return;
    kept[rows.length] = period.times[i];
    rows.push(r);
  });
  const times = kept.subarray(0, rows.length);
  const span = salesSpan(times, start, end);
  const { weekday, products, catSeries, catHalves, lineCount } = tallyLines(rows, times, ctx, granularity, span ? span.mid : end.getTime());
  const productList = productStats(products);
  const categories = categoryStats(analytics.categoryBreakdown, span ? catHalves : null, catSeries);
  const daily = analytics.dailyTrend;
  const { forecast, sumFirst } = forecastOf(daily, end, forecastDays);
  const trendFigures = trendOf(daily);
  const { trend, trendChangePct, avgDailyGross } = trendFigures;
  const next7 = sumFirst(7);
  const insights = insightsOf(categories, productList, weekday, trendFigures, next7, symbol);

  return {
    analytics,
    saleCount: rows.length,
    lineCount,
    products: productList,
    topProducts: productList.slice(0, topN),
    categories,
    categorySeries: categories.slice(0, 6).map((c) => ({ category: c.category, series: c.series })),
    dailyRevenue: daily,
    dayOfWeek: weekday,
    forecast,
    next7,
    next14: sumFirst(14),
    next30: sumFirst(30),
    trend,
    trendChangePct,
    avgDailyGross,
    insights,
  };
}
