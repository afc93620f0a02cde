// The insights tab's charts: the top-N ranking, revenue share by category, category
// trends over time, the 14-day forecast and sales by day of week.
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
import type { StatsSummary } from "../analytics/statsSession";
import { CHART_COLOURS, RankBarChart } from "../shared/charts";
import type { InsightsControls } from "./statsPageState";

const PIE_COLOURS = CHART_COLOURS;
const LINE_COLOURS = CHART_COLOURS;

const cut = (name: string, longest: number, keep: number) => (name.length > longest ? `${name.slice(0, keep)}…` : name);

/** Slices of the pie: the top categories with gross above 0; with more than four, those under 3% merge into "Other". */
function pieSlices(categories: { category: string; gross: number }[], topN: number): { name: string; value: number }[] {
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

export function StatsInsightsCharts({
  summary,
  controls,
  money,
  value,
}: {
  summary: StatsSummary;
  controls: InsightsControls;
  money: (n: number) => string;
  /** The chosen metric's figure as a tooltip shows it. */
  value: (v: unknown) => string;
}) {
  const moneyTip = (v: unknown) => (typeof v === "number" ? money(v) : "—");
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

  return (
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
  );
}
