// The leaderboard's charts for the period: totals, revenue over time, the revenue split, staff
// side by side and the top categories, for all staff or one member.
import { useMemo, useState } from "react";
import { Bar, BarChart, CartesianGrid, Cell, Legend, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { RankBarChart, TrendLineChart } from "../shared/charts";
import type { LeaderboardRow } from "./commission";
import { revenueByDay, revenueSplit, staffComparison, topCategories } from "./staffCharts";

export function StaffCharts({ rows, money }: { rows: readonly LeaderboardRow[]; money: (n: number) => string }) {
  const [who, setWho] = useState("");
  const lines = useMemo(() => rows.filter((r) => !who || r.staffId === who).flatMap((r) => r.revenue.lines), [rows, who]);
  const days = useMemo(() => revenueByDay(lines), [lines]);
  const split = useMemo(() => revenueSplit(lines), [lines]);
  const categories = useMemo(() => topCategories(lines), [lines]);
  const comparison = useMemo(() => staffComparison(rows), [rows]);
  const sum = (f: (b: string) => boolean) => lines.filter((l) => f(l.bucket)).reduce((s, l) => s + l.amount, 0);
  const tip = (v: unknown) => money(Number(v));
  return (
    <section className="staff-box" data-testid="staff-charts">
      <div className="staff-chart-head">
        <h2>Charts</h2>
        <select aria-label="Staff filter" value={who} onChange={(e) => setWho(e.target.value)}>
          <option value="">All staff</option>
          {rows.map((r) => (
            <option key={r.staffId} value={r.staffId}>
              {r.name}
            </option>
          ))}
        </select>
      </div>
      <div className="staff-cards">
        {(
          [
            ["Total", money(sum(() => true))],
            ["Repair", money(sum((b) => b !== "retail"))],
            ["Retail", money(sum((b) => b === "retail"))],
            ["Categories sold", String(new Set(lines.map((l) => l.category).filter(Boolean)).size)],
          ] as const
        ).map(([label, value]) => (
          <div key={label} className="staff-card">
            <span>{label}</span>
            <strong>{value}</strong>
          </div>
        ))}
      </div>
      <div className="staff-charts">
        {days.length >= 2 && (
          <figure>
            <figcaption>Revenue over time</figcaption>
            <TrendLineChart
              data={days}
              xKey="date"
              yKey="total"
              name="Total"
              curve="monotone"
              height={220}
              stroke="#1d4ed8"
              tickFormat={(d) => `${d.slice(8)}/${d.slice(5, 7)}`}
              tooltip={tip}
            />
          </figure>
        )}
        {split.length > 0 && (
          <figure>
            <figcaption>Revenue split</figcaption>
            <ResponsiveContainer width="100%" height={220}>
              <PieChart>
                <Pie
                  data={split}
                  dataKey="value"
                  nameKey="name"
                  outerRadius={80}
                  isAnimationActive={false}
                  // Slices are parted by a white edge; a single slice is the whole disc and has none to part.
                  stroke={split.length > 1 ? "#fff" : "none"}
                  label={(p: { payload?: { percent?: number } }) => `${p.payload?.percent ?? 0}%`}
                >
                  {split.map((s) => (
                    <Cell key={s.name} fill={s.colour} />
                  ))}
                </Pie>
                <Tooltip formatter={tip} />
                <Legend />
              </PieChart>
            </ResponsiveContainer>
          </figure>
        )}
        {comparison.length > 0 && (
          <figure>
            <figcaption>Staff comparison</figcaption>
            <ResponsiveContainer width="100%" height={220}>
              <BarChart data={comparison}>
                <CartesianGrid strokeDasharray="3 3" />
                <XAxis dataKey="name" />
                <YAxis />
                <Tooltip formatter={tip} />
                <Legend />
                <Bar isAnimationActive={false} dataKey="total" name="Total" fill="#1d4ed8" />
                <Bar isAnimationActive={false} dataKey="repair" name="Repair" fill="#10b981" />
                <Bar isAnimationActive={false} dataKey="retail" name="Retail" fill="#f59e0b" />
              </BarChart>
            </ResponsiveContainer>
          </figure>
        )}
        {categories.length > 0 && (
          <figure>
            <figcaption>Top categories sold</figcaption>
            <RankBarChart
              data={categories}
              minHeight={160}
              labelWidth={120}
              margin={{ left: 24 }}
              name="Revenue"
              fill="#3b82f6"
              tooltip={tip}
            />
          </figure>
        )}
      </div>
    </section>
  );
}
