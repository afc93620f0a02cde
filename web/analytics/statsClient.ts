// The page's handle on the statistics engine: in a worker where the browser has
// them, so a year of sales never holds the page; on the page otherwise. The engine
// reads this device's rows of a period itself; rows the page holds (the back-end's)
// go to the worker in pieces, one piece a task, so no single message stalls a frame.
import type { DayFigures, DayInputs, DaySpan, KeptTree } from "./dayFigures";
import type { InsightsInput, SeriesPoint } from "./insights";
import type { CategoryNode, Row, SoldLineFilter } from "./salesAnalytics";
import {
  answerStats,
  StatsSession,
  type HeldPeriod,
  type PeriodToRead,
  type SoldLinesAnswer,
  type StatsAnswer,
  type StatsRequest,
  type StatsSummary,
} from "./statsSession";

export interface StatsEngine {
  run(input: InsightsInput): Promise<StatsSummary>;
  /** Reads the period from this device's database where the engine runs: the next `runHeld` works over its rows. */
  readPeriod(period: PeriodToRead): Promise<HeldPeriod>;
  /** A run over the rows the last `readPeriod` read. */
  runHeld(input: Omit<InsightsInput, "transactions">): Promise<StatsSummary>;
  children(root: string, child: string): Promise<CategoryNode[]>;
  soldLines(filter: SoldLineFilter): Promise<SoldLinesAnswer>;
  /** One product's series of the last run (the summary's products come without theirs). */
  productSeries(key: string): Promise<SeriesPoint[]>;
  /** Sets what `dayFigures` works single days out with: the stock, the till's tree and the categories. */
  dayInputs(inputs: DayInputs): Promise<void>;
  /** Single days' figures from these rows (each day's own rows), apart from the runs. */
  dayFigures(rows: readonly Row[], days: readonly DaySpan[]): Promise<{ day: string; figures: DayFigures }[]>;
  /** A period's category tree from the kept trees of its parts (a year of them is a lot to unpack on the page). */
  addUpTrees(trees: readonly KeptTree[]): Promise<CategoryNode[]>;
  dispose(): void;
}

const PIECE = 2000;
type Body<R> = R extends unknown ? Omit<R, "id"> : never;

export function createStatsEngine(): StatsEngine {
  let worker: Worker | null = null;
  try {
    if (typeof Worker !== "undefined") worker = new Worker(new URL("./statsWorker.ts", import.meta.url), { type: "module" });
  } catch {
    worker = null;
  }
  if (!worker) {
    const session = new StatsSession();
    const held = { rows: [] as Record<string, unknown>[] };
    const ask = async <T>(request: Body<StatsRequest>): Promise<T> =>
      answerStats(session, held, { ...request, id: 0 } as StatsRequest) as T;
    return engineOver(ask, () => undefined);
  }
  const waiting = new Map<number, { ok: (v: unknown) => void; fail: (e: Error) => void }>();
  let next = 0;
  const w = worker;
  w.onmessage = (event: MessageEvent<StatsAnswer>) => {
    const answer = event.data;
    const entry = waiting.get(answer.id);
    if (!entry) return;
    waiting.delete(answer.id);
    if ("error" in answer) entry.fail(new Error(answer.error));
    else entry.ok(answer.value);
  };
  w.onerror = (event) => {
    for (const entry of waiting.values()) entry.fail(new Error(event.message || "Statistics worker failed"));
    waiting.clear();
  };
  const ask = <T>(request: Body<StatsRequest>): Promise<T> =>
    new Promise<T>((ok, fail) => {
      const id = ++next;
      waiting.set(id, { ok: ok as (v: unknown) => void, fail });
      w.postMessage({ ...request, id });
    });
  return engineOver(ask, () => w.terminate());
}

const nextTask = () => new Promise<void>((ok) => setTimeout(ok, 0));

function engineOver(ask: <T>(request: Body<StatsRequest>) => Promise<T>, dispose: () => void): StatsEngine {
  // One run at a time: a newer run waits for the rows of the one before to be handed over (or read).
  let chain: Promise<unknown> = Promise.resolve();
  const inTurn = <T>(go: () => Promise<T>): Promise<T> => {
    const result = chain.then(go, go);
    chain = result.catch(() => undefined);
    return result;
  };
  return {
    readPeriod: (period) => inTurn(() => ask<HeldPeriod>({ kind: "readPeriod", period })),
    runHeld: (input) => inTurn(() => ask<StatsSummary>({ kind: "run", input })),
    run(input) {
      const { transactions, ...rest } = input;
      const go = async () => {
        // Each piece is sent in a task of its own, without waiting for the worker to take the one
        // before: the worker reads them in order while the page sends the next.
        const sent: Promise<unknown>[] = [];
        for (let i = 0; i === 0 || i < transactions.length; i += PIECE) {
          sent.push(ask({ kind: "rows", rows: transactions.slice(i, i + PIECE) as Record<string, unknown>[], reset: i === 0 }));
          if (i + PIECE < transactions.length) await nextTask();
        }
        const [, summary] = await Promise.all([Promise.all(sent), ask<StatsSummary>({ kind: "run", input: rest })]);
        return summary;
      };
      return inTurn(go);
    },
    children: (root, child) => ask({ kind: "children", root, child }),
    soldLines: (filter) => ask({ kind: "soldLines", filter }),
    productSeries: (key) => ask({ kind: "productSeries", key }),
    dayInputs: (inputs) => ask({ kind: "dayInputs", inputs }),
    dayFigures: (rows, days) => ask({ kind: "dayFigures", rows: rows as Row[], days: [...days] }),
    addUpTrees: (trees) => ask({ kind: "addUpTrees", trees: [...trees] }),
    dispose,
  };
}
