// The statistics page's "Insights & forecast" tab: rankings, charts, category
// growth, the 14-day forecast and the plain-words insights.
import { useMemo } from "react";
import {
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  Legend,
  Line,
  LineChart,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from "recharts";
import { TOP_N_CHOICES, type Granularity, type ProductStat } from "../analytics/insights";
import type { StatsPeriodKey } from "../analytics/periods";
import type { StatsSummary } from "../analytics/statsSession";
import { CHART_COLOURS, RankBarChart, TrendLineChart } from "../shared/charts";

export interface InsightsControls {
  query: string;
  topN: number;
  view: "categories" | "products";
  metric: "gross" | "profit" | "units";
  granularity: Granularity;
  product: string | null;
}

const PIE_COLOURS = CHART_COLOURS;
const LINE_COLOURS = CHART_COLOURS;

const cut = (name: string, longest: number, keep: number) => (name.length > longest ? `${name.slice(0, keep)}…` : name);

/** Slices of the pie: the top categories with gross above 0; with more than four, those under 3% merge into "Other". */
export function pieSlices(categories: { category: string; gross: number }[], topN: number): { name: string; value: number }[] {
  const slices = categories
    .filter((c) => c.gross > 0)
    .slice(0, topN)
    .map((c) => ({ name: c.category, value: c.gross }));
  if (slices.length <= 4) return slices;
  const total = slices.reduce((s, x) => s + x.value, 0);
  const kept = slices.filter((s) => s.value / total >= 0.03);
  const other = slices.filter((s) => s.value / total < 0.03).reduce((s, x) => s + x.value, 0);
  return other > 0 ? [...kept, { name: "Other", value: other }] : kept;
}

export function StatsInsightsTab(props: {
  summary: StatsSummary;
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
  const moneyTip = (v: unknown) => (typeof v === "number" ? money(v) : "—");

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

  const barData =
    controls.view === "categories"
      ? summary.categories.slice(0, controls.topN).map((c) => ({ name: cut(c.category, 16, 14), value: c[controls.metric] }))
      : summary.topProducts.map((p) => ({ name: cut(p.label, 18, 16), value: p[controls.metric] }));
  const slices = pieSlices(summary.categories, controls.topN);
  const sliceTotal = slices.reduce((s, x) => s + x.value, 0);

  // One row per period with a column per category, for the trend lines.
  const trendRows = useMemo(() => {
    const byPeriod = new Map<string, Record<string, string | number>>();
    for (const { category, series } of summary.categorySeries)
      for (const p of series) {
        const row = byPeriod.get(p.period) ?? { period: p.period, label: p.label };
        row[category] = p[controls.metric];
        byPeriod.set(p.period, row);
      }
    return [...byPeriod.values()].sort((x, y) => String(x.period).localeCompare(String(y.period)));
  }, [summary.categorySeries, controls.metric]);

  const forecastRows = summary.forecast.map((f) => ({
    date: f.date,
    actual: f.actual,
    projected: f.actual === null ? f.forecast : null,
    fit: f.actual !== null ? f.forecast : null,
  }));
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
          {chosen.series.length < 2 ? (
            <p>Single sale in this period — no trend line yet.</p>
          ) : (
            <>
              <h4>Sales over time</h4>
              <TrendLineChart data={chosen.series} xKey="label" yKey={controls.metric} height={200} stroke="#3b82f6" tooltip={value} />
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

      <div className="records-charts" data-testid="stats-charts">
        <section className="records-section">
          <h3>
            Top {controls.topN} {controls.view} — {controls.metric}
          </h3>
          {barData.length === 0 ? (
            <p>No data for this chart.</p>
          ) : (
            <RankBarChart data={barData} minHeight={180} labelWidth={130} margin={{ left: 20 }} grid fill="#3b82f6" tooltip={value} />
          )}
        </section>
        <section className="records-section">
          <h3>Revenue share by category</h3>
          {slices.length === 0 ? (
            <p>No category revenue in range.</p>
          ) : (
            <ResponsiveContainer width="100%" height={260}>
              <PieChart>
                <Pie data={slices} dataKey="value" nameKey="name" outerRadius={90} isAnimationActive={false}>
                  {slices.map((s, i) => (
                    <Cell
                      key={s.name}
                      fill={s.name === "Other" ? PIE_COLOURS[PIE_COLOURS.length - 1] : PIE_COLOURS[i % PIE_COLOURS.length]}
                    />
                  ))}
                </Pie>
                <Tooltip formatter={moneyTip} />
                <Legend
                  formatter={(name: string) =>
                    `${name} ${Math.round(((slices.find((s) => s.name === name)?.value ?? 0) / sliceTotal) * 100)}%`
                  }
                />
              </PieChart>
            </ResponsiveContainer>
          )}
        </section>
        <section className="records-section">
          <h3>Category trend over time</h3>
          {trendRows.length === 0 ? (
            <p>No category trend data yet.</p>
          ) : (
            <ResponsiveContainer width="100%" height={260}>
              <LineChart data={trendRows}>
                <CartesianGrid strokeDasharray="3 3" />
                <XAxis dataKey="label" />
                <YAxis />
                <Tooltip formatter={value} />
                <Legend />
                {summary.categorySeries.map((c, i) => (
                  <Line
                    key={c.category}
                    dataKey={c.category}
                    stroke={LINE_COLOURS[i % LINE_COLOURS.length]}
                    dot={false}
                    isAnimationActive={false}
                  />
                ))}
              </LineChart>
            </ResponsiveContainer>
          )}
        </section>
        <section className="records-section">
          <h3>Sales forecast</h3>
          <p>From Overview daily totals — solid = actual, dashed = projected next 14 days.</p>
          {summary.dailyRevenue.length < 2 ? (
            <p>Need more days of sales to forecast.</p>
          ) : (
            <ResponsiveContainer width="100%" height={260}>
              <LineChart data={forecastRows}>
                <CartesianGrid strokeDasharray="3 3" />
                <XAxis dataKey="date" />
                <YAxis />
                <Tooltip formatter={moneyTip} />
                <Line dataKey="actual" stroke="#10b981" dot={false} isAnimationActive={false} />
                <Line dataKey="fit" stroke="#94a3b8" dot={false} isAnimationActive={false} />
                <Line dataKey="projected" stroke="#3b82f6" strokeDasharray="6 4" dot={false} isAnimationActive={false} />
              </LineChart>
            </ResponsiveContainer>
          )}
        </section>
        <section className="records-section">
          <h3>Sales by day of week</h3>
          <ResponsiveContainer width="100%" height={220}>
            <BarChart data={summary.dayOfWeek}>
              <CartesianGrid strokeDasharray="3 3" />
              <XAxis dataKey="day" />
              <YAxis />
              <Tooltip formatter={moneyTip} />
              <Bar dataKey="gross" fill="#10b981" isAnimationActive={false} />
            </BarChart>
          </ResponsiveContainer>
        </section>
      </div>

      <section className="records-section">
        <h3>Top {controls.topN} products</h3>
        {summary.topProducts.length === 0 ? (
          <p>No products in this period.</p>
        ) : (
          <table className="records-table">
            <thead>
              <tr>
                <th>Product</th>
                <th>Category</th>
                <th>Units</th>
                <th>Gross</th>
                <th>Margin</th>
              </tr>
            </thead>
            <tbody>
              {summary.topProducts.map((p) => (
                <tr key={p.key}>
                  <td>{p.label}</td>
                  <td>{p.category}</td>
                  <td className="num">{p.units}</td>
                  <td className="num">{money(p.gross)}</td>
                  <td className="num">{p.marginPct}%</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>

      <section className="records-section">
        <h3>All categories (Overview-linked)</h3>
        <table className="records-table">
          <thead>
            <tr>
              <th>Category</th>
              <th>Units</th>
              <th>Gross</th>
              <th>Profit</th>
              <th>Share</th>
              <th>Growth</th>
            </tr>
          </thead>
          <tbody>
            {summary.categories.map((c) => (
              <tr key={c.category}>
                <td>{c.category}</td>
                <td className="num">{c.units}</td>
                <td className="num">{money(c.gross)}</td>
                <td className="num">{money(c.profit)}</td>
                <td className="num">{Math.round(c.sharePct)}%</td>
                <td className="num">{c.growthPct === null ? "—" : `${c.growthPct >= 0 ? "+" : ""}${Math.round(c.growthPct)}%`}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </div>
  );
}
