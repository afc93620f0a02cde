// The statistics page's "Insights & forecast" tab: rankings, charts, category
// growth, the 14-day forecast and the plain-words insights.
import { useMemo } from "react";
import { TOP_N_CHOICES, type Granularity, type ProductStat, type SeriesPoint } from "../analytics/insights";
import type { StatsPeriodKey } from "../analytics/periods";
import type { StatsSummary } from "../analytics/statsSession";
import { TrendLineChart } from "../shared/charts";
import { StatsInsightsCharts } from "./StatsInsightsCharts";
import { StatsInsightsTables } from "./StatsInsightsTables";
import type { InsightsControls } from "./statsPageState";

export function StatsInsightsTab(props: {
  summary: StatsSummary;
  /** The chosen product's series (the summary's products come without theirs); null while it is asked for. */
  productSeries: SeriesPoint[] | null;
  label: string;
  periodKey: StatsPeriodKey;
  money: (n: number) => string;
  controls: InsightsControls;
  onControls: (c: Partial<InsightsControls>) => void;
  onPeriod: (key: StatsPeriodKey) => void;
  serviceNames: string[];
  configuredCategories: string[];
}) {
  const { summary, label, money, controls } = props;
  const a = summary.analytics;
  const lower = label.toLowerCase();
  const value = (v: unknown) => (typeof v === "number" ? (controls.metric === "units" ? String(v) : money(v)) : "—");

  const q = controls.query.trim().toLowerCase();
  const products = useMemo(
    () => (q ? summary.products.filter((p) => [p.label, p.category, p.key].some((t) => t.toLowerCase().includes(q))) : summary.products),
    [summary.products, q],
  );
  const matchingCategories = useMemo(() => {
    if (!q) return [];
    const names = new Set<string>();
    for (const n of [...summary.categories.map((c) => c.category), ...props.serviceNames, ...props.configuredCategories])
      if (n && n.toLowerCase().includes(q)) names.add(n);
    return [...names].sort((x, y) => x.localeCompare(y));
  }, [q, summary.categories, props.serviceNames, props.configuredCategories]);

  const chosen: ProductStat | undefined = controls.product ? summary.products.find((p) => p.key === controls.product) : undefined;
  const noSales = summary.saleCount === 0;
  const recentPeriod = props.periodKey === "today" || props.periodKey === "yesterday";

  return (
    <div data-testid="stats-insights">
      <p>
        Uses the same date filter as Overview (top right). Currently: {label}
        {noSales ? " · no sales in this period" : ` · ${summary.saleCount} sale${summary.saleCount === 1 ? "" : "s"}`}
      </p>
      {noSales && (
        <section className="records-section">
          <h2>{recentPeriod ? `No sales ${lower} yet` : `No sales data for ${label}`}</h2>
          {recentPeriod ? (
            <>
              <p>
                This is normal if nothing has been sold yet today. Charts and search only show products/categories that actually sold in the
                selected period.
              </p>
              <button onClick={() => props.onPeriod("week")}>View this week</button>
              <button onClick={() => props.onPeriod("month")}>View this month</button>
            </>
          ) : (
            <p>Try a wider date range, or confirm Overview shows sales for the same period.</p>
          )}
        </section>
      )}

      <div className="records-cards">
        <div className="records-card">
          Net sales (period)<strong>{money(a.netSales)}</strong>
          <small>{label} · Overview-linked</small>
        </div>
        <div className="records-card">
          Categories<strong>{summary.categories.length}</strong>
          <small>POS folder hierarchy</small>
        </div>
        <div className="records-card">
          Products tracked<strong>{summary.products.length}</strong>
          <small>Unique sold-as names</small>
        </div>
        <div className="records-card">
          Forecast · 7d<strong>{money(summary.next7)}</strong>
          <small>
            {summary.trend} · avg {money(summary.avgDailyGross)}/day
          </small>
        </div>
      </div>

      <div className="records-filters">
        <label>
          Search product or category{" "}
          <input
            type="search"
            placeholder="e.g. tempered glass, Accessories…"
            value={controls.query}
            onChange={(e) => props.onControls({ query: e.target.value, product: null })}
          />
        </label>
        <label>
          Show top{" "}
          <select value={controls.topN} onChange={(e) => props.onControls({ topN: Number(e.target.value) })}>
            {TOP_N_CHOICES.map((n) => (
              <option key={n} value={n}>
                Top {n}
              </option>
            ))}
          </select>
        </label>
        <label>
          Chart view{" "}
          <select value={controls.view} onChange={(e) => props.onControls({ view: e.target.value as InsightsControls["view"] })}>
            <option value="categories">Categories</option>
            <option value="products">Products</option>
          </select>
        </label>
        <label>
          Metric{" "}
          <select value={controls.metric} onChange={(e) => props.onControls({ metric: e.target.value as InsightsControls["metric"] })}>
            <option value="gross">Gross</option>
            <option value="profit">Profit</option>
            <option value="units">Units</option>
          </select>
        </label>
        <label>
          Trend by{" "}
          <select value={controls.granularity} onChange={(e) => props.onControls({ granularity: e.target.value as Granularity })}>
            <option value="day">Day</option>
            <option value="week">Week</option>
            <option value="month">Month</option>
          </select>
        </label>
      </div>

      {q && (
        <section className="records-section">
          {matchingCategories.length > 0 && (
            <>
              <h3>Matching categories / folders (POS catalogue)</h3>
              <ul>
                {matchingCategories.map((name) => {
                  const c = summary.categories.find((x) => x.category === name);
                  return (
                    <li key={name}>
                      {name}
                      {c ? ` · ${money(c.gross)}` : ` · no sales ${lower}`}
                    </li>
                  );
                })}
              </ul>
            </>
          )}
          {products.length === 0 ? (
            <p>
              No sold products match “{controls.query}” in {label}.
              {matchingCategories.length ? " See matching categories above." : " Try Week or Month for historical sales."}
            </p>
          ) : (
            <div className="records-filters">
              {products.slice(0, 20).map((p) => (
                <button key={p.key} aria-pressed={controls.product === p.key} onClick={() => props.onControls({ product: p.key })}>
                  {p.label} — {p.category} · {p.units} u · {money(p.gross)}
                </button>
              ))}
            </div>
          )}
        </section>
      )}

      {chosen && (
        <section className="records-section">
          <h3>{chosen.label}</h3>
          <p>
            Units {chosen.units} · Gross {money(chosen.gross)} · Profit {money(chosen.profit)} · Margin {chosen.marginPct}%
          </p>
          {props.productSeries === null ? (
            <p>Loading…</p>
          ) : props.productSeries.length < 2 ? (
            <p>Single sale in this period — no trend line yet.</p>
          ) : (
            <>
              <h4>Sales over time</h4>
              <TrendLineChart
                data={props.productSeries}
                xKey="label"
                yKey={controls.metric}
                height={200}
                stroke="#3b82f6"
                tooltip={value}
              />
            </>
          )}
          <button onClick={() => props.onControls({ product: null })}>Clear product selection</button>
        </section>
      )}

      <section className="records-section">
        <h2>Business insights</h2>
        <ul data-testid="stats-insight-list">
          {summary.insights.map((i) => (
            <li key={i.id} className={`insight ${i.tone}`}>
              <b>{i.title}</b> — {i.detail}
            </li>
          ))}
        </ul>
      </section>

      <StatsInsightsCharts summary={summary} controls={controls} money={money} value={value} />

      <StatsInsightsTables summary={summary} topN={controls.topN} money={money} />
    </div>
  );
}
