// The statistics page's figures: what the engine reads besides the period's sales (the repairs, the
// stock and the till's services), the first figures and category tree from the kept days, the summary
// the engine works out in its worker over the whole period, the single sales under an expanded
// category and the sold lines the search finds (both from the whole period's run).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Granularity, SeriesPoint } from "../analytics/insights";
import type { PeriodRange } from "../analytics/periods";
import type { CategoryNode, InventoryRow, SalesAnalytics } from "../analytics/salesAnalytics";
import { createStatsEngine, type StatsEngine } from "../analytics/statsClient";
import { repairIdsOfPeriod, type SoldLinesAnswer, type StatsSummary } from "../analytics/statsSession";
import { repositories } from "../data/storage";
import { getCurrencySymbol } from "../settings/formatting";
import { loadServices, type ServiceNode } from "../settings/serviceTree";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { deletedTransactionIds } from "../transactions/transactionLoading";
import { firstFigures } from "./keptFigures";
import type { StatsPageState } from "./statsPageState";
import type { PeriodLoad } from "./usePeriodLoad";

type ExtrasRead = [Record<string, unknown>[], InventoryRow[], ServiceNode[]];

const NO_CHILDREN: Record<string, CategoryNode[]> = {};

const readExtras = (shopId: string): Promise<ExtrasRead> =>
  Promise.all([
    repositories.repairs.shopRows(shopId).catch(() => []),
    repositories.inventory.shopRows(shopId).catch(() => []),
    loadServices(shopId, false).catch(() => []),
  ]) as Promise<ExtrasRead>;

export function useStatsFigures(shopId: string | null, period: PeriodLoad, range: PeriodRange, state: StatsPageState) {
  const { settings } = useSettings();
  // The rest of what the engine reads: the period's repairs, the stock and the till's services.
  // Kept with the rows they were read for, so the engine runs once per load, not again when these arrive.
  const [extras, setExtras] = useState<{
    forRows: unknown;
    repairs: Record<string, unknown>[];
    inventory: InventoryRow[];
    services: ServiceNode[];
  }>({
    forRows: null,
    repairs: [],
    inventory: [],
    services: [],
  });
  // ---- The engine ---------------------------------------------------------------------------
  const engine = useRef<StatsEngine | null>(null);
  if (!engine.current) engine.current = createStatsEngine();
  useEffect(() => () => engine.current?.dispose(), []);

  // This device's rows of the period, read by the engine where it runs (the load leaves them to it):
  // the page is handed only what it needs of them, the repairs they are for and the count not pushed yet.
  const rowsHeld = period.localRead !== null;
  // No load has answered yet: nothing to work out, and the first figures' read of the rest is kept for the first that does.
  const unloaded = !rowsHeld && period.source === "local" && !period.cloudError && period.transactions.length === 0;
  const [held, setHeld] = useState<{ forRows: unknown; linked: ReadonlySet<string>; pendingLocalCount: number } | null>(null);

  // The first figures' read of them, taken by the period's own once its rows are in.
  const openingRead = useRef<Promise<ExtrasRead> | null>(null);
  useEffect(() => {
    if (!shopId || unloaded) return;
    if (rowsHeld && held?.forRows !== period.transactions) return;
    let live = true;
    const read = openingRead.current ?? readExtras(shopId);
    openingRead.current = null;
    void read.then(([repairs, inventory, services]) => {
      if (!live) return;
      const linked = rowsHeld ? held!.linked : repairIdsOfPeriod(period.transactions);
      const start = range.start.getTime();
      const end = range.end.getTime();
      const wanted = (repairs as Record<string, unknown>[]).filter((r) => {
        if (linked.has(String(r.id))) return true;
        const t = Date.parse(String(r.created_at ?? ""));
        return t >= start && t <= end;
      });
      setExtras({ forRows: period.transactions, repairs: wanted, inventory, services });
    });
    return () => {
      live = false;
    };
  }, [shopId, period.transactions, range, unloaded, rowsHeld, held]);

  const [shownSummary, setSummary] = useState<{ range: PeriodRange | null; summary: StatsSummary } | null>(null);
  // A run before the period's first read answers is over no rows: nothing to show yet.
  const summary = shownSummary?.range ? shownSummary.summary : null;
  // The run of this very period: the single sales under its categories come from it.
  const detail = shownSummary?.range === range ? shownSummary.summary : null;
  const controls = state.insights ?? {
    query: "",
    topN: 10,
    view: "categories",
    metric: "gross",
    granularity: "day" as Granularity,
    product: null,
  };
  const categories = useMemo(() => (settingValue(settings, "inventory_categories") as string[] | null) ?? [], [settings]);
  const currencySymbol = getCurrencySymbol(String(settingValue(settings, "currency_code") || "GBP"));
  // ---- First figures: the kept closed days and this device's other rows of the period --------------
  // Painted as soon as they are added up; the category tree follows from the worker, which adds up
  // the parts' trees off the page's thread.
  // Settled once the first figures and their tree are shown (or given up).
  const firstShown = useRef<Promise<void>>(Promise.resolve());
  const [first, setFirst] = useState<{ range: PeriodRange; analytics: SalesAnalytics; tree: CategoryNode[] | null } | null>(null);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const read = readExtras(shopId);
    openingRead.current = read;
    firstShown.current = read
      .then(([repairs, inventory, services]) =>
        firstFigures(shopId, range, { repairs, inventory, posServices: services, configuredCategories: categories }),
      )
      .then(async (found) => {
        if (!live || !found) return;
        setFirst({ range, analytics: found.analytics, tree: null });
        const tree = await engine.current!.addUpTrees(found.trees);
        if (live) setFirst({ range, analytics: found.analytics, tree });
      })
      .catch((e) => console.error("[Stats] first figures failed:", e));
    return () => {
      live = false;
    };
  }, [shopId, range, categories]);

  useEffect(() => {
    const read = period.localRead;
    if (!shopId || !read) return;
    let live = true;
    const forRows = period.transactions;
    // After the first figures and their tree: the read would otherwise hold up theirs.
    void firstShown.current
      .then(() =>
        live
          ? engine.current!.readPeriod({
              shopId,
              start: new Date(read.start).toISOString(),
              end: new Date(read.end).toISOString(),
              deleted: [...deletedTransactionIds(shopId)],
            })
          : null,
      )
      .then((h) => h && live && setHeld({ forRows, linked: new Set(h.linkedRepairIds), pendingLocalCount: h.pendingLocalCount }))
      .catch((e) => console.error("[Stats] reading the period failed:", e));
    return () => {
      live = false;
    };
  }, [shopId, period.transactions, period.localRead]);

  const runNumber = useRef(0);
  // Runs answer in turn: each is shown when no later one has been, so this device's figures are shown
  // while the back-end's pass is still being worked out.
  const shownRun = useRef(0);
  const currentRange = useRef(range);
  currentRange.current = range;
  useEffect(() => {
    if (extras.forRows !== period.transactions) return;
    const n = ++runNumber.current;
    const read = period.localRead !== null || period.source !== "local";
    const input = {
      repairs: extras.repairs,
      inventory: extras.inventory,
      start: range.start,
      end: range.end,
      configuredCategories: categories,
      posServices: extras.services,
      granularity: controls.granularity,
      topN: controls.topN,
      currencySymbol,
    };
    const running = rowsHeld ? engine.current!.runHeld(input) : engine.current!.run({ ...input, transactions: period.transactions });
    void running
      .then((s) => {
        // A run of a period left meanwhile is never shown.
        if (n <= shownRun.current || currentRange.current !== range) return;
        shownRun.current = n;
        setSummary({ range: read ? range : null, summary: s });
      })
      .catch((e) => console.error("[Stats] computing failed:", e));
  }, [
    shopId,
    period.transactions,
    period.localRead,
    period.source,
    rowsHeld,
    extras,
    range,
    categories,
    controls.granularity,
    controls.topN,
    currencySymbol,
  ]);

  // ---- Single sales under an expanded child, or under a root that has no children of its own ----
  // Kept with the period they were asked for: a later run of the same period shows them until its own come.
  const [children, setChildren] = useState<{ range: PeriodRange | null; nodes: Record<string, CategoryNode[]> }>({
    range: null,
    nodes: {},
  });
  useEffect(() => {
    if (!detail) return;
    let live = true;
    const roots = new Set(detail.analytics.categoryBreakdown.filter((r) => !r.children && r.childCount).map((r) => r.category));
    const wanted = state.expandedCategories.filter((k) => k.includes("/") || roots.has(k));
    void Promise.all(
      wanted.map(async (key) => {
        const i = roots.has(key) ? key.length : key.indexOf("/");
        return [key, await engine.current!.children(key.slice(0, i), key.slice(i + 1))] as const;
      }),
    ).then((pairs) => live && setChildren({ range, nodes: Object.fromEntries(pairs) }));
    return () => {
      live = false;
    };
  }, [detail, range, state.expandedCategories]);
  const saleChildren = detail && children.range === range ? children.nodes : NO_CHILDREN;

  // ---- Sold lines ------------------------------------------------------------------------------
  const [sold, setSold] = useState<SoldLinesAnswer>({ total: 0, lines: [], categories: [], folders: [] });
  useEffect(() => {
    if (!summary) return;
    let live = true;
    const timer = setTimeout(() => {
      void engine
        .current!.soldLines({
          query: state.itemQuery,
          category: state.itemCategory,
          folder: state.itemFolder,
          sort: state.itemSort,
          dir: state.itemSortDir,
        })
        .then((a) => live && setSold(a));
    }, 120);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [summary, state.itemQuery, state.itemCategory, state.itemFolder, state.itemSort, state.itemSortDir]);

  // ---- The series of the product staff picked, which the summary comes without ----------------------
  const [picked, setPicked] = useState<{ key: string; summary: StatsSummary; series: SeriesPoint[] } | null>(null);
  const product = controls.product;
  useEffect(() => {
    if (!summary || !product) return;
    let live = true;
    void engine
      .current!.productSeries(product)
      .then((series) => live && setPicked({ key: product, summary, series }))
      .catch((e) => console.error("[Stats] a product's series failed:", e));
    return () => {
      live = false;
    };
  }, [summary, product]);
  const productSeries = picked && picked.summary === summary && picked.key === product ? picked.series : null;

  const loadSales = useCallback((root: string, child: string) => engine.current!.children(root, child), []);

  // The overview's figures: the full computation's of this period, else the first figures of it, else
  // the last period's until this one's come.
  const firstOfRange = first?.range === range ? first : null;
  const overview = detail?.analytics ?? firstOfRange?.analytics ?? summary?.analytics ?? null;
  // The category tree's: the same, once the first figures' tree is added up.
  const firstTree = useMemo(
    () => (firstOfRange?.tree ? { ...firstOfRange.analytics, categoryBreakdown: firstOfRange.tree } : null),
    [firstOfRange],
  );
  const tree = detail?.analytics ?? (firstOfRange ? firstTree : summary?.analytics) ?? null;

  // This device's sales not pushed yet: counted where the period's rows were read.
  const pendingLocalCount = rowsHeld ? (held?.forRows === period.transactions ? held.pendingLocalCount : 0) : period.pendingLocalCount;

  return {
    extras,
    pendingLocalCount,
    summary,
    overview,
    tree,
    salesReady: !!detail,
    saleChildren,
    loadSales,
    sold,
    controls,
    categories,
    productSeries,
  };
}
