// Keeps the figures of the shop's closed days on this device up to date in the background, so the
// statistics page's first figures of any period find them: once the shop's sales are on the device
// every closed day not kept yet is worked out, a few days at a time with the page given its turn
// between, in a worker; a day forgotten because one of its sales was written or pulled is worked
// out again shortly after, and so is every day when the stock or the till's tree they were worked
// out with has changed, and a day whose repairs now name their labour otherwise.
import type { DayFigures, DayInputs, DaySpan } from "../analytics/dayFigures";
import type { Row } from "../analytics/salesAnalytics";
import { DB_UPDATED_EVENT, keepDays, oldestSaleTime, onKeptDaysForgotten, SHOP_DATA_REFRESHED_EVENT } from "../data/storage";
import { localDayKey } from "../shared/localDays";
import { yieldToPage } from "../shared/pageTurn";
import { loadLocalSpans } from "../transactions/transactionLoading";
import { daysToKeep, stampOf, type FigureInputs } from "./keptFigures";

/** What works the days out (the statistics engine, in its worker where there is one). */
export interface DayFiguresEngine {
  dayInputs(inputs: DayInputs): Promise<void>;
  dayFigures(rows: readonly Row[], days: readonly DaySpan[]): Promise<{ day: string; figures: DayFigures }[]>;
}

/** Days worked out together, each read by itself: a few hundred of a busy shop's sales, well under a frame's work. */
const DAYS_A_SLICE = 4;
/** How far back days are kept: older periods are worked out from their rows, as before. */
const YEARS_KEPT = 3;

interface KeepOptions {
  now?: Date;
  /** Asked between slices: false stops the work (the page went, the shop changed). */
  wanted?: () => boolean;
  /** The page's turn between two slices. */
  turn?: () => Promise<void>;
}

const DAY_MS = 86_400_000;

/**
 * The days not kept (oldest first) in slices of days near each other, newest slice first (the days
 * staff are most likely to look at are kept first), each slice oldest first. A slice spans fewer
 * than `perSlice` days, so its work stays small however far apart the days not kept lie.
 */
export function slicesOf(days: readonly DaySpan[], perSlice = DAYS_A_SLICE): DaySpan[][] {
  const out: DaySpan[][] = [];
  let slice: DaySpan[] = [];
  for (let i = days.length - 1; i >= 0; i--) {
    const d = days[i];
    if (slice.length && slice[slice.length - 1].start - d.start >= perSlice * DAY_MS) {
      out.push(slice);
      slice = [];
    }
    slice.unshift(d);
  }
  if (slice.length) out.push(slice);
  return out;
}

/**
 * Works out and keeps the shop's closed days not kept with these inputs, from its oldest sale on this
 * device (at most a few years back) until yesterday. Answers how many days were kept.
 */
export async function keepShopDays(
  shopId: string,
  inputs: FigureInputs,
  engine: DayFiguresEngine,
  options: KeepOptions = {},
): Promise<number> {
  const now = options.now ?? new Date();
  const wanted = options.wanted ?? (() => true);
  const turn = options.turn ?? yieldToPage;
  const oldest = await oldestSaleTime(shopId);
  if (oldest === null || !wanted()) return 0;
  const limit = new Date(now.getFullYear() - YEARS_KEPT, now.getMonth(), now.getDate()).getTime();
  const from = new Date(Math.max(oldest, limit));
  const range = { start: new Date(from.getFullYear(), from.getMonth(), from.getDate()), end: now };
  const stamp = stampOf(inputs);
  const missing = await daysToKeep(shopId, range, inputs, now);
  if (!missing.length) return 0;
  await engine.dayInputs({
    inventory: inputs.inventory,
    posServices: inputs.posServices,
    configuredCategories: inputs.configuredCategories,
    repairs: inputs.repairs,
  });
  let kept = 0;
  for (const slice of slicesOf(missing)) {
    if (!wanted()) break;
    // Taken before the read: a sale of these days written meanwhile leaves its day out.
    const readAt = Date.now();
    // Each day read by itself: a read of several days counts a receipt once across them, where a day's
    // own figures count it once within the day.
    const reads = await Promise.all(slice.map((d) => loadLocalSpans(shopId, [{ start: new Date(d.start), end: new Date(d.end) }])));
    const days = await engine.dayFigures(reads.flat(), slice);
    await keepDays(shopId, stamp, readAt, days);
    kept += days.length;
    await turn();
  }
  return kept;
}

/** Whether a forgotten kept day (its id, "shop:YYYY-MM-DD") is a closed day of this shop. */
function isClosedDayOf(shopId: string, id: string, now: Date = new Date()): boolean {
  const prefix = `${shopId}:`;
  return id.startsWith(prefix) && id.slice(prefix.length) < localDayKey(now);
}

interface Upkeep {
  /** Asks for a run soon (after `delayMs`, or at once after a run under way). */
  nudge(delayMs?: number): void;
  stop(): void;
}

/**
 * Runs `run` after `delayMs`, then again each time it is nudged; never two at once (a nudge during a
 * run asks for one more after it). `run` is told through its argument whether it is still wanted.
 */
function createUpkeep(run: (wanted: () => boolean) => Promise<unknown>, delayMs: number): Upkeep {
  let stopped = false;
  let running = false;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wanted = () => !stopped;
  const go = async () => {
    timer = null;
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      await run(wanted);
    } catch (error) {
      console.warn("[Stats] Keeping the closed days' figures failed:", error);
    } finally {
      running = false;
    }
    if (again && !stopped) {
      again = false;
      void go();
    }
  };
  const nudge = (ms = delayMs) => {
    if (stopped) return;
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => void go(), ms);
  };
  nudge(delayMs);
  return {
    nudge,
    stop: () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    },
  };
}

/** After start-up and the first load, before the days are worked out: the page's own reads come first. */
const START_DELAY_MS = 3_000;
/** After a write or pull forgot a closed day: writes come in bursts (a pull's pages). */
const AFTER_WRITE_MS = 2_000;
/** After the stock, the till's tree or a repair changed: an edit of many items comes as many writes. */
const AFTER_STOCK_MS = 15_000;
/** The stores whose rows a day's figures are worked out with (a repair names its labour in the tree). */
const INPUT_STORES = new Set(["inventory", "posServices", "repairs"]);

interface UpkeepOptions {
  /** Milliseconds before the first run, after a write forgot a closed day, after the stock changed. */
  start: number;
  afterWrite: number;
  afterStock: number;
  /** The clock (tests set it). */
  now?: () => Date;
}

/**
 * Keeps the shop's closed days up to date until stopped: a first run after `times.start`, then one
 * after each write or pull that forgot a closed day, and after each change of the stock or tree.
 * `makeEngine` is called at the first run that has days to work out; the engine is disposed at stop.
 * Answers the function that stops it.
 */
export function startKeptDaysUpkeep(
  shopId: string,
  readInputs: () => Promise<FigureInputs>,
  makeEngine: () => DayFiguresEngine & { dispose(): void },
  times: UpkeepOptions = { start: START_DELAY_MS, afterWrite: AFTER_WRITE_MS, afterStock: AFTER_STOCK_MS },
): () => void {
  const now = times.now ?? (() => new Date());
  let engine: (DayFiguresEngine & { dispose(): void }) | null = null;
  const lazyEngine: DayFiguresEngine = {
    dayInputs: (inputs) => (engine ??= makeEngine()).dayInputs(inputs),
    dayFigures: (rows, days) => (engine ??= makeEngine()).dayFigures(rows, days),
  };
  const upkeep = createUpkeep(async (wanted) => {
    const inputs = await readInputs();
    if (wanted()) await keepShopDays(shopId, inputs, lazyEngine, { wanted, now: now() });
  }, times.start);
  const stopForgotten = onKeptDaysForgotten((ids) => {
    if (ids === "all" || ids.some((id) => isClosedDayOf(shopId, id, now()))) upkeep.nudge(times.afterWrite);
  });
  const onChange = (event: Event) => {
    const detail = (event as CustomEvent<{ table?: string; shopId?: string }>).detail ?? {};
    if (detail.shopId && detail.shopId !== shopId) return;
    if (event.type === SHOP_DATA_REFRESHED_EVENT || INPUT_STORES.has(detail.table ?? "")) upkeep.nudge(times.afterStock);
  };
  const events = typeof window !== "undefined" ? window : null;
  events?.addEventListener(DB_UPDATED_EVENT, onChange);
  events?.addEventListener(SHOP_DATA_REFRESHED_EVENT, onChange);
  return () => {
    upkeep.stop();
    stopForgotten();
    events?.removeEventListener(DB_UPDATED_EVENT, onChange);
    events?.removeEventListener(SHOP_DATA_REFRESHED_EVENT, onChange);
    engine?.dispose();
  };
}
