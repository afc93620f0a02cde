// Sales Stats: a period's money in and out, profit, repair work against parts
// and retail, payment methods, the daily trend, the category tree down to single
// receipts, the sold-line search, and the insights tab with its charts and
// forecast. The figures come from the analytics engine, in a worker.
import "./records.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { repositories, pushNow } from "../data/storage";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { createStatsEngine, type StatsEngine } from "../analytics/statsClient";
import { STATS_PERIODS, statsPeriodRange, type StatsPeriodKey } from "../analytics/periods";
import type { Granularity } from "../analytics/insights";
import type { CategoryNode, SoldLineSort } from "../analytics/salesAnalytics";
import type { SoldLinesAnswer, StatsSummary } from "../analytics/statsSession";
import { formatShortDateTime, getCurrencySymbol } from "../settings/formatting";
import { loadServices, type ServiceNode } from "../settings/serviceTree";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { writeCsv } from "../shared/csv";
import { downloadText } from "../shared/download";
import { savePageState, usePersistedPageState } from "../shared/pageState";
import { firstLinkedRepairId } from "../shared/repairLines";
import { findSaleForRepair } from "../transactions/repairLinks";
import { usePeriodLoad } from "./usePeriodLoad";
import { StatsInsightsTab, type InsightsControls } from "./StatsInsightsTab";

export interface StatsPageState {
  dateRange: StatsPeriodKey;
  customStart: string;
  customEnd: string;
  statsTab: "overview" | "insights";
  expandedCategories: string[];
  scrollY: number;
  childSort: ChildSort;
  childSortDir: "asc" | "desc";
  itemQuery: string;
  itemCategory: string;
  itemFolder: string;
  itemSort: SoldLineSort;
  itemSortDir: "asc" | "desc";
  insights?: InsightsControls;
}

type ChildSort = "name" | "datetime" | "units" | "gross" | "cost" | "profit";

const DEFAULT_STATE: StatsPageState = {
  dateRange: "today",
  customStart: "",
  customEnd: "",
  statsTab: "overview",
  expandedCategories: [],
  scrollY: 0,
  childSort: "datetime",
  childSortDir: "desc",
  itemQuery: "",
  itemCategory: "",
  itemFolder: "",
  itemSort: "time",
  itemSortDir: "desc",
};

const SOLD_SORTS: { label: string; sort: SoldLineSort; dir: "asc" | "desc" }[] = [
  { label: "Newest", sort: "time", dir: "desc" },
  { label: "Oldest", sort: "time", dir: "asc" },
  { label: "Highest value", sort: "value", dir: "desc" },
  { label: "Lowest value", sort: "value", dir: "asc" },
  { label: "Name A–Z", sort: "name", dir: "asc" },
  { label: "Name Z–A", sort: "name", dir: "desc" },
];

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

function sortChildren(nodes: CategoryNode[], by: ChildSort, dir: "asc" | "desc"): CategoryNode[] {
  const f = dir === "asc" ? 1 : -1;
  const t = (n: CategoryNode) => Date.parse(n.lastSoldAt ?? "") || 0;
  const key = (a: CategoryNode, b: CategoryNode) => {
    switch (by) {
      case "name":
        return a.category.localeCompare(b.category, "en-GB");
      case "datetime":
        return t(a) - t(b);
      default:
        return a[by] - b[by];
    }
  };
  return [...nodes].sort((a, b) => f * key(a, b) || f * (t(a) - t(b)));
}

export function StatsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const money = useShopMoney();
  const navigate = useNavigate();
  const [state, setState] = useState<StatsPageState>(DEFAULT_STATE);
  const set = useCallback((patch: Partial<StatsPageState>) => setState((s) => ({ ...s, ...patch })), []);
  const stateRef = useRef(state);
  stateRef.current = state;
  const restoredScroll = useRef<number | null>(null);
  usePersistedPageState<StatsPageState>(
    "stats",
    () => ({ ...stateRef.current, scrollY: window.scrollY }),
    (stored) => {
      setState({ ...DEFAULT_STATE, ...stored });
      restoredScroll.current = stored.scrollY ?? 0;
    },
  );
  useEffect(() => savePageState("stats", { ...state, scrollY: window.scrollY }), [state]);

  const range = useMemo(
    () => statsPeriodRange(state.dateRange, state.customStart, state.customEnd),
    [state.dateRange, state.customStart, state.customEnd],
  );
  const period = usePeriodLoad(shopId, range, { tag: "Stats" });

  // The rest of what the engine reads: the period's repairs, the stock and the till's services.
  // Kept with the rows they were read for, so the engine runs once per load, not again when these arrive.
  const [extras, setExtras] = useState<{
    forRows: unknown;
    repairs: Record<string, unknown>[];
    inventory: Record<string, unknown>[];
    services: ServiceNode[];
  }>({
    forRows: null,
    repairs: [],
    inventory: [],
    services: [],
  });
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void Promise.all([
      repositories.repairs.shopRows(shopId).catch(() => []),
      repositories.inventory.shopRows(shopId).catch(() => []),
      loadServices(shopId, false).catch(() => []),
    ]).then(([repairs, inventory, services]) => {
      if (!live) return;
      const linked = new Set<string>();
      for (const tx of period.transactions) {
        const id = (tx.repair_id as string | null) || firstLinkedRepairId(tx);
        if (id) linked.add(id);
      }
      const start = range.start.getTime();
      const end = range.end.getTime();
      const wanted = (repairs as Record<string, unknown>[]).filter((r) => {
        if (linked.has(String(r.id))) return true;
        const t = Date.parse(String(r.created_at ?? ""));
        return t >= start && t <= end;
      });
      setExtras({ forRows: period.transactions, repairs: wanted, inventory: inventory as Record<string, unknown>[], services });
    });
    return () => {
      live = false;
    };
  }, [shopId, period.transactions, range]);

  // ---- The engine ---------------------------------------------------------------------------
  const engine = useRef<StatsEngine | null>(null);
  if (!engine.current) engine.current = createStatsEngine();
  useEffect(() => () => engine.current?.dispose(), []);
  const [summary, setSummary] = useState<StatsSummary | null>(null);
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
  const runNumber = useRef(0);
  useEffect(() => {
    if (extras.forRows !== period.transactions) return;
    const n = ++runNumber.current;
    void engine
      .current!.run({
        transactions: period.transactions,
        repairs: extras.repairs,
        inventory: extras.inventory as never,
        start: range.start,
        end: range.end,
        configuredCategories: categories,
        posServices: extras.services,
        granularity: controls.granularity,
        topN: controls.topN,
        currencySymbol,
      })
      .then((s) => n === runNumber.current && setSummary(s))
      .catch((e) => console.error("[Stats] computing failed:", e));
  }, [period.transactions, extras, range, categories, controls.granularity, controls.topN, currencySymbol]);

  // The scroll position comes back once the first figures are drawn.
  useEffect(() => {
    if (summary && restoredScroll.current !== null) {
      const y = restoredScroll.current;
      restoredScroll.current = null;
      requestAnimationFrame(() => window.scrollTo(0, y));
    }
  }, [summary]);

  // ---- Single sales under an expanded child ---------------------------------------------------
  const [saleChildren, setSaleChildren] = useState<Record<string, CategoryNode[]>>({});
  useEffect(() => {
    if (!summary) return;
    let live = true;
    const wanted = state.expandedCategories.filter((k) => k.includes("/"));
    void Promise.all(
      wanted.map(async (key) => {
        const i = key.indexOf("/");
        return [key, await engine.current!.children(key.slice(0, i), key.slice(i + 1))] as const;
      }),
    ).then((pairs) => live && setSaleChildren(Object.fromEntries(pairs)));
    return () => {
      live = false;
    };
  }, [summary, state.expandedCategories]);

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

  // ---- Opening a sale ------------------------------------------------------------------------------
  const [opening, setOpening] = useState<string | null>(null);
  const openSale = async (key: string, receipt: string | null, repairId: string | null | undefined) => {
    if (opening || !shopId) return;
    savePageState("stats", { ...stateRef.current, scrollY: window.scrollY });
    setOpening(key);
    try {
      let target = receipt;
      if (!target && repairId) {
        const sale = await findSaleForRepair(repairId, shopId);
        if (!sale) return navigate(`/repairs?view_repair=${encodeURIComponent(repairId)}`);
        target = String(sale.receipt_number ?? "");
      }
      if (target) navigate(`/sales-records?receipt=${encodeURIComponent(target)}&from=stats`);
    } finally {
      setOpening(null);
    }
  };

  const a = summary?.analytics;
  const label = range.label;
  const shopName = String(settingValue(settings, "shop_name") || "");
  const sourceText =
    period.source === "server"
      ? " · cloud"
      : period.source === "server+pending"
        ? ` · cloud + ${plural(period.pendingLocalCount, "pending till sale")}`
        : " · offline / local";
  const cell = (n: number) => (n < -0.005 ? <span className="negative">−{money(Math.abs(n))}</span> : money(n));
  const outs = (n: number) => (n > 0.005 ? `−${money(n)}` : money(0));

  const toggle = (key: string) =>
    set({
      expandedCategories: state.expandedCategories.includes(key)
        ? state.expandedCategories.filter((k) => k !== key)
        : [...state.expandedCategories, key],
    });
  const sortBy = (by: ChildSort) =>
    set(
      state.childSort === by
        ? { childSortDir: state.childSortDir === "asc" ? "desc" : "asc" }
        : { childSort: by, childSortDir: by === "name" ? "asc" : "desc" },
    );

  const exportCategories = () => {
    if (!a) return;
    const rows: (string | number)[][] = [];
    const two = (n: number) => n.toFixed(2);
    for (const root of a.categoryBreakdown) {
      rows.push([
        root.category,
        root.lastSoldAt ? formatShortDateTime(root.lastSoldAt) : "",
        root.units,
        two(root.gross),
        two(root.cost),
        two(root.profit),
        root.transactionCount,
      ]);
      for (const c of sortChildren(root.children ?? [], state.childSort, state.childSortDir))
        rows.push([
          `${root.category} › ${c.category}`,
          c.lastSoldAt ? formatShortDateTime(c.lastSoldAt) : "",
          c.units,
          two(c.gross),
          two(c.cost),
          two(c.profit),
          c.transactionCount,
        ]);
    }
    const name = label.toLowerCase().replace(/\s+/g, "-");
    downloadText(
      writeCsv(["Category", "Date/Time", "Units", "Gross", "Cost", "Profit", "Transactions"], rows),
      `stats-categories-${name}.csv`,
      "text/csv;charset=utf-8",
    );
  };
  const exportPayments = () => {
    if (!a) return;
    const name = label.toLowerCase().replace(/\s+/g, "-");
    downloadText(
      writeCsv(
        ["Payment method", "Net total", "Transactions"],
        a.paymentBreakdown.map((p) => [p.label, p.amount.toFixed(2), p.transactionCount]),
      ),
      `stats-payment-methods-${name}.csv`,
      "text/csv;charset=utf-8",
    );
  };

  const childHeader = (by: ChildSort, text: string) => (
    <th>
      <button className="sort" onClick={() => sortBy(by)}>
        {text} {state.childSort === by ? (state.childSortDir === "asc" ? "↑" : "↓") : "↕"}
      </button>
    </th>
  );

  const categoryRows = (nodes: CategoryNode[], depth: number, parentKey: string | null): React.ReactNode[] =>
    (depth === 0 ? nodes : sortChildren(nodes, state.childSort, state.childSortDir)).flatMap((n) => {
      const key = parentKey ? `${parentKey}/${n.category}` : n.category;
      const kids = depth === 0 ? n.children : depth === 1 ? saleChildren[key] : undefined;
      const count = depth === 1 ? (n.childCount ?? 0) : (n.children?.length ?? 0);
      const hasKids = depth < 2 && count > 0;
      const open = hasKids && state.expandedCategories.includes(key);
      const view = !hasKids && (n.receiptNumber || n.repairId);
      const row = (
        <tr key={key} className={`depth-${depth}${n.isRefund ? " negative" : ""}`} data-testid={depth === 0 ? "stats-category" : undefined}>
          <td style={{ paddingLeft: `${0.5 + depth * 1.25}rem` }}>
            {hasKids ? (
              <button className="sort" aria-expanded={open} onClick={() => toggle(key)}>
                {open ? "▾" : "▸"} {n.category} <small>{depth === 0 ? `(${count} sub)` : `(${count} sales)`}</small>
              </button>
            ) : (
              n.category
            )}
            {view && (
              <button className="sort view" onClick={() => void openSale(key, n.receiptNumber, n.repairId)}>
                {opening === key ? "Opening…" : "View"}
              </button>
            )}
          </td>
          <td>{n.lastSoldAt ? formatShortDateTime(n.lastSoldAt) : "—"}</td>
          <td className="num">{n.units}</td>
          <td className="num">{cell(n.gross)}</td>
          <td className="num">{cell(n.cost)}</td>
          <td className="num">{cell(n.profit)}</td>
        </tr>
      );
      return open && kids ? [row, ...categoryRows(kids, depth + 1, key)] : [row];
    });

  const filtersOn = !!(state.itemQuery.trim() || state.itemCategory || state.itemFolder);

  return (
    <div className="panel records stats" data-testid="stats-page">
      <header>
        <div>
          <h1>Sales Stats</h1>
          <p>
            Live & historical analytics from shared shop data — {label}
            {sourceText}
            {period.updating ? " · updating…" : ""}
            {shopName ? ` · ${shopName}` : ""}
          </p>
          {period.pendingLocalCount > 0 && (
            <p>
              This device still has {plural(period.pendingLocalCount, "sale")} waiting to reach the cloud. Keep the till online —
              back-office Stats catch up after sync.
            </p>
          )}
          {period.cloudError && (
            <p className="error">
              Cloud load failed ({period.cloudError}). Totals may be incomplete — try the refresh control, or reload the page.
            </p>
          )}
        </div>
        <div className="records-actions">
          <button
            title="Reload this date range from the shared cloud (optional — Stats already refreshes on load, tab focus, and reconnect)"
            aria-label="Refresh stats from cloud"
            onClick={() => {
              if (!shopId) return;
              void forcePushPendingTransactions(shopId)
                .then(() => pushNow(shopId))
                .catch(() => undefined)
                .then(() => period.load({ silent: true, forceFlush: true }));
            }}
          >
            {period.cloudError ? (period.updating ? "Refreshing…" : "Retry cloud") : period.updating ? "Updating…" : "↻"}
          </button>
          <select aria-label="Period" value={state.dateRange} onChange={(e) => set({ dateRange: e.target.value as StatsPeriodKey })}>
            {STATS_PERIODS.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
          {state.dateRange === "custom" && (
            <>
              <input type="date" aria-label="From" value={state.customStart} onChange={(e) => set({ customStart: e.target.value })} />
              <input type="date" aria-label="To" value={state.customEnd} onChange={(e) => set({ customEnd: e.target.value })} />
            </>
          )}
        </div>
      </header>

      <div role="tablist" className="records-filters">
        <button
          role="tab"
          aria-selected={state.statsTab === "overview"}
          aria-pressed={state.statsTab === "overview"}
          onClick={() => set({ statsTab: "overview" })}
        >
          Overview
        </button>
        <button
          role="tab"
          aria-selected={state.statsTab === "insights"}
          aria-pressed={state.statsTab === "insights"}
          onClick={() => set({ statsTab: "insights" })}
        >
          Insights & forecast
        </button>
      </div>

      {!a && period.loading && <p>Loading…</p>}

      {a && state.statsTab === "overview" && (
        <>
          <div className="records-cards">
            <div className="records-card">
              Net sales (in)<strong>{money(a.netSales)}</strong>
              <small>{a.transactionCount} transactions</small>
            </div>
            <div className="records-card">
              Refunds (out)<strong>{outs(a.refunds)}</strong>
              <small>Receipt & manual refunds</small>
            </div>
            <button className="records-card" onClick={() => navigate("/sales-records?search=trade-in")}>
              Trade-ins (out)<strong>{outs(a.tradeInsOut)}</strong>
              <small>Credits / buy-from-customer — tap to view</small>
            </button>
            <div className="records-card">
              Gross profit<strong>{money(a.grossProfit)}</strong>
              <small>Cost {money(a.totalCost)}</small>
            </div>
            <div className="records-card">
              Repair services<strong>{money(a.repairLabourGross)}</strong>
              <small>Across {a.repairCount} repairs</small>
            </div>
            <div className="records-card">
              Repair parts & accessories<strong>{money(a.repairAccessoriesGross)}</strong>
              <small>Profit {money(a.repairAccessoriesProfit)}</small>
            </div>
          </div>

          <div className="records-charts">
            <section className="records-section">
              <h2>By payment method</h2>
              <p>Cross-check cash in till and card machine totals. Split sales are broken out by cash, card, bank, and invoice.</p>
              {a.paymentBreakdown.length === 0 ? (
                <p>No payments in this period.</p>
              ) : (
                <table>
                  <tbody>
                    {a.paymentBreakdown.map((p) => (
                      <tr key={p.method}>
                        <td>
                          {p.label} ({p.transactionCount})
                        </td>
                        <td className="num">{cell(p.amount)}</td>
                      </tr>
                    ))}
                    <tr>
                      <td>
                        <b>All methods</b>
                      </td>
                      <td className="num">
                        <b>{cell(a.paymentBreakdown.reduce((s, p) => s + p.amount, 0))}</b>
                      </td>
                    </tr>
                  </tbody>
                </table>
              )}
              <button onClick={exportPayments}>Export payments</button>
            </section>
            <section className="records-section">
              <h2>Daily trend</h2>
              {a.dailyTrend.length === 0 ? (
                <p>No sales in this period.</p>
              ) : (
                <table>
                  <tbody>
                    {a.dailyTrend.slice(-31).map((d) => (
                      <tr key={d.date}>
                        <td>{d.date}</td>
                        <td className="num">{cell(d.gross)}</td>
                        <td className="num">({cell(d.profit)} profit)</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </section>
            <section className="records-section">
              <h2>Quick totals</h2>
              <p>Same period as filters above</p>
              <table>
                <tbody>
                  <tr>
                    <td>Money in (net sales)</td>
                    <td className="num">{cell(a.netSales)}</td>
                  </tr>
                  <tr>
                    <td>Refunds (out)</td>
                    <td className="num">{outs(a.refunds)}</td>
                  </tr>
                  <tr>
                    <td>Trade-ins (out)</td>
                    <td className="num">{outs(a.tradeInsOut)}</td>
                  </tr>
                  <tr>
                    <td>Net after outs</td>
                    <td className="num">{cell(a.netSales - a.refunds)}</td>
                  </tr>
                  <tr>
                    <td>Retail & POS</td>
                    <td className="num">{cell(a.retailGross)}</td>
                  </tr>
                </tbody>
              </table>
            </section>
          </div>

          <section className="records-section">
            <h2>Sales by category</h2>
            <p>
              Accessories sold with a repair stay under Cases / Tempered Glass / etc. Repair rows are labour only. Expand a category, then
              expand Tempered Glass / Case / Cable to see each receipt (newest first). Tap <mark>View</mark> on a receipt row for sale
              details. Refunds show in red with a minus.
            </p>
            {a.categoryBreakdown.length === 0 ? (
              <p>No category sales in this period.</p>
            ) : (
              <table className="records-table">
                <thead>
                  <tr>
                    {childHeader("name", "Category / ticket")}
                    {childHeader("datetime", "Date/time")}
                    {childHeader("units", "Units")}
                    {childHeader("gross", "Gross")}
                    {childHeader("cost", "Cost")}
                    {childHeader("profit", "Profit")}
                  </tr>
                </thead>
                <tbody>{categoryRows(a.categoryBreakdown, 0, null)}</tbody>
              </table>
            )}
            <button onClick={exportCategories}>Export categories</button>
          </section>

          <section className="records-section">
            <h2>Find sold items</h2>
            <p>
              Search the name typed on the product (for example iPad), not only the till tile. Then narrow by category and folder. Uses the
              date range above. Lines whose label matches are listed first.
            </p>
            <div className="records-filters">
              <input
                type="search"
                placeholder="Search products, e.g. iPad"
                aria-label="Search sold items"
                value={state.itemQuery}
                onChange={(e) => set({ itemQuery: e.target.value })}
              />
              <select
                aria-label="Category"
                value={state.itemCategory}
                onChange={(e) => set({ itemCategory: e.target.value, itemFolder: "" })}
              >
                <option value="">All categories</option>
                {sold.categories.map((c) => (
                  <option key={c}>{c}</option>
                ))}
              </select>
              <select aria-label="Folder" value={state.itemFolder} onChange={(e) => set({ itemFolder: e.target.value })}>
                <option value="">All folders</option>
                {sold.folders.map((f) => (
                  <option key={f}>{f}</option>
                ))}
              </select>
              <select
                aria-label="Sort"
                value={`${state.itemSort}:${state.itemSortDir}`}
                onChange={(e) => {
                  const [sort, dir] = e.target.value.split(":") as [SoldLineSort, "asc" | "desc"];
                  set({ itemSort: sort, itemSortDir: dir });
                }}
              >
                {SOLD_SORTS.map((s) => (
                  <option key={s.label} value={`${s.sort}:${s.dir}`}>
                    {s.label}
                  </option>
                ))}
              </select>
              <button onClick={() => set({ itemQuery: "", itemCategory: "", itemFolder: "" })}>Clear</button>
            </div>
            {!filtersOn ? (
              <p>Type a product name, or choose a category or folder, to list matching sales.</p>
            ) : sold.total === 0 ? (
              <p>No sold lines match in {label.toLowerCase()}.</p>
            ) : (
              <>
                <p>
                  {sold.total} line{sold.total === 1 ? "" : "s"} in {label}
                  {sold.total > 300 ? " — showing the first 300. Narrow the date range or search to see fewer." : ""}
                </p>
                <table className="records-table">
                  <thead>
                    <tr>
                      <th>Item</th>
                      <th>Category</th>
                      <th>Folder</th>
                      <th>Date/time</th>
                      <th>Units</th>
                      <th>Value</th>
                      <th>Profit</th>
                    </tr>
                  </thead>
                  <tbody>
                    {sold.lines.map((l) => (
                      <tr key={l.key} className={l.isRefund ? "negative" : undefined}>
                        <td>
                          {l.name}
                          {l.catalogName && l.lineName !== l.name && <div>{l.lineName}</div>}
                          {(l.receiptNumber || l.repairId) && (
                            <button className="sort view" onClick={() => void openSale(l.key, l.receiptNumber, l.repairId)}>
                              {opening === l.key ? "Opening…" : "View"}
                            </button>
                          )}
                        </td>
                        <td>{l.category}</td>
                        <td>{l.folder || "—"}</td>
                        <td>{formatShortDateTime(l.soldAt)}</td>
                        <td className="num">{l.units}</td>
                        <td className="num">{cell(l.gross)}</td>
                        <td className="num">{cell(l.profit)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </>
            )}
          </section>
        </>
      )}

      {summary && state.statsTab === "insights" && (
        <StatsInsightsTab
          summary={summary}
          label={label}
          periodKey={state.dateRange}
          money={money}
          controls={controls}
          onControls={(c) => set({ insights: { ...controls, ...c } })}
          onPeriod={(key) => set({ dateRange: key })}
          serviceNames={extras.services.map((s) => s.name)}
          configuredCategories={categories}
        />
      )}
    </div>
  );
}
