// The leaderboard tab: commission and targets, summary cards, the ranked staff table with its
// configurable columns, the daily breakdown and the roster, for one chosen period.
import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router-dom";
import { useSettings } from "../settings/SettingsProvider";
import {
  loadStaffMetricConfigs,
  normalizeBundleRules,
  parseLeaderboardColumns,
  type LeaderboardColumn,
  type StaffMetricConfig,
} from "../settings/staffPerformance";
import { useShopMoney } from "../settings/useShopMoney";
import {
  buildLeaderboard,
  commissionRulesFromStock,
  commissionRulesFromTiles,
  contributingLines,
  staffName,
  isMoneyColumn,
  matchBundleRules,
  matchCommissionRules,
  targetProgress,
  withoutBundleOverlap,
  type CommissionMatch,
  type LeaderboardRow,
  type RevenueLine,
} from "./commission";
import { localDate } from "./entitlement";
import { PERIODS, periodLabel, periodRange, type PeriodKey } from "./periods";
import { dailyBreakdown } from "./dailyBreakdown";
import { StaffCharts } from "./StaffCharts";
import type { StaffData } from "./useStaffData";
import { Commission, Drawer, ReceiptList } from "./LeaderboardCommission";

export function LeaderboardTab({ shopId, data }: { shopId: string; data: StaffData }) {
  const { settings: shopSettings } = useSettings();
  const settings = (shopSettings ?? {}) as Record<string, unknown>;
  const money = useShopMoney();
  const [key, setKey] = useState<PeriodKey>("month");
  const [customStart, setCustomStart] = useState("");
  const [customEnd, setCustomEnd] = useState("");
  const [drill, setDrill] = useState<{ title: string; lines: RevenueLine[] } | null>(null);
  const [receipts, setReceipts] = useState<{ title: string; matches: CommissionMatch[] } | null>(null);
  const [metrics, setMetrics] = useState<{ list: StaffMetricConfig[]; error: string | null }>({ list: [], error: null });

  const period = useMemo(() => periodRange(key, new Date(), { customStart, customEnd }), [key, customStart, customEnd]);
  const commissionPeriod = useMemo(
    () => periodRange(key, new Date(), { weekStart: 0, customStart, customEnd }),
    [key, customStart, customEnd],
  );
  const { columns } = useMemo(() => parseLeaderboardColumns(settings.staff_leaderboard_columns), [settings.staff_leaderboard_columns]);
  const bundles = useMemo(() => normalizeBundleRules(settings.commission_bundle_rules), [settings.commission_bundle_rules]);

  useEffect(() => {
    let live = true;
    void loadStaffMetricConfigs(shopId).then((r) => {
      if (!live) return;
      if (r.ok) setMetrics({ list: r.value, error: null });
      else setMetrics({ list: [], error: metricError(r.error) });
    });
    return () => {
      live = false;
    };
  }, [shopId]);

  const rows = useMemo(() => buildLeaderboard(data.staff, data.repairs, data.transactions, columns, period), [data, columns, period]);

  const productRules = useMemo(
    () => withoutBundleOverlap([...commissionRulesFromTiles(data.tiles), ...commissionRulesFromStock(data.stock)], bundles, data.tiles),
    [data.tiles, data.stock, bundles],
  );
  const productMatches = useMemo(
    () => matchCommissionRules(productRules, data.tiles, data.repairs, data.transactions, commissionPeriod),
    [productRules, data, commissionPeriod],
  );
  const bundleMatches = useMemo(
    () => matchBundleRules(bundles, data.tiles, data.stock, data.repairs, data.transactions, commissionPeriod),
    [bundles, data, commissionPeriod],
  );
  const breakdown = useMemo(() => dailyBreakdown(data.transactions, data.dailySales, data.staff, period), [data, period]);

  const totals = rows.reduce(
    (t, r) => ({
      total: t.total + r.revenue.total,
      labour: t.labour + r.revenue.repair_labour,
      goods: t.goods + r.revenue.repair_accessories + r.revenue.retail,
    }),
    { total: 0, labour: 0, goods: 0 },
  );
  const repairsBooked = data.repairs.filter((r) => {
    const t = Date.parse(String(r.created_at ?? ""));
    return t >= period.start.getTime() && t <= period.end.getTime();
  }).length;

  return (
    <section className="staff-leaderboard" data-testid="staff-leaderboard">
      <div className="staff-periods">
        {PERIODS.map((p) => (
          <button key={p} aria-pressed={key === p} onClick={() => setKey(p)}>
            {periodLabel(p)}
          </button>
        ))}
        {key === "custom" && (
          <>
            <input type="date" aria-label="From" value={customStart} max={localDate()} onChange={(e) => setCustomStart(e.target.value)} />
            <input type="date" aria-label="To" value={customEnd} max={localDate()} onChange={(e) => setCustomEnd(e.target.value)} />
          </>
        )}
      </div>

      <Commission
        bundles={bundles
          .filter((b) => b.enabled)
          .map((b) => ({ rule: b, trigger: bundleMatches.get(b.id) ?? [], bonus: bundleMatches.get(`${b.id}::bonus`) ?? [] }))}
        products={productRules.map((rule) => ({ rule, matches: productMatches.get(rule.id) ?? [] }))}
        money={money}
        open={(title, matches) => setReceipts({ title, matches })}
      />

      <section className="staff-box">
        <h2>Staff Performance Targets</h2>
        {metrics.error && <p className="staff-note error">{metrics.error}</p>}
        {!metrics.list.length && !bundles.length && !productRules.length && !metrics.error && (
          <p className="muted">
            No staff metrics configured. Configure performance targets or repair accessory commission in Settings → People.
          </p>
        )}
        <div className="staff-targets">
          {metrics.list.map((m) => {
            const progress = targetProgress(m, data.repairs, data.transactions, commissionPeriod).slice(0, 5);
            return (
              <div key={m.id ?? m.target_id} className="staff-card">
                <strong>{m.target_name || m.target_id}</strong>
                <span className="muted">
                  Target: {m.target_value} / {m.period}
                </span>
                {progress.map((p) => {
                  const name = rows.find((r) => r.staffId === p.staffId)?.name ?? (p.staffId === "unknown" ? "Unknown" : "Staff");
                  const alpha = p.percent >= 100 ? "" : p.percent >= 50 ? "cc" : "88";
                  return (
                    <div key={p.staffId} className="staff-target-row">
                      <span>
                        {name}: {p.count} / {m.target_value} ({p.percent}%)
                      </span>
                      <span className="staff-bar">
                        <span style={{ width: `${p.percent}%`, background: `${m.color}${alpha}` }} />
                      </span>
                    </div>
                  );
                })}
                {!progress.length && <span className="muted">Nothing counted yet.</span>}
              </div>
            );
          })}
        </div>
      </section>

      <StaffCharts rows={rows} money={money} />

      <div className="staff-cards">
        <Card label="Total Repairs" value={String(repairsBooked)} />
        <Card label="Total Revenue" value={money(totals.total)} />
        <Card label="Repair labour" value={money(totals.labour)} />
        <Card label="Accessories + Retail" value={money(totals.goods)} />
      </div>

      <section className="staff-box">
        <h2>Performance Leaderboard</h2>
        <p className="muted">
          Configure and reorder every leaderboard column in Settings → People → Leaderboard columns. Tap a £ cell to see contributing
          receipts.
        </p>
        {rows.length === 0 ? (
          <p className="staff-empty">No staff data.</p>
        ) : (
          <table className="staff-table" data-testid="leaderboard">
            <thead>
              <tr>
                <th>Staff</th>
                {columns.map((c) => (
                  <th key={c.id}>{c.label}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => (
                <tr key={r.staffId}>
                  <td>
                    {i === 0 && r.stats.total_revenue > 0 && (
                      <span className="staff-medal" title="Top of the board">
                        ★{" "}
                      </span>
                    )}
                    {r.name}
                  </td>
                  {columns.map((c) => (
                    <td key={c.id}>
                      <Cell row={r} column={c} money={money} open={(lines) => setDrill({ title: `${r.name} — ${c.label}`, lines })} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>

      <section className="staff-box">
        <h2>Daily Sales Breakdown</h2>
        {breakdown.length === 0 ? (
          <p className="staff-empty">No daily data.</p>
        ) : (
          <table className="staff-table">
            <thead>
              <tr>
                {["Date", "Staff", "Txns", "Total", "Repair", "Retail"].map((h) => (
                  <th key={h}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {breakdown.map((d) => (
                <tr key={`${d.date}|${d.staffId}`}>
                  <td>{new Date(`${d.date}T12:00:00`).toLocaleDateString("en-GB")}</td>
                  <td>{d.staffName}</td>
                  <td>{d.count}</td>
                  <td>{money(d.total)}</td>
                  <td>{money(d.repair)}</td>
                  <td>{money(d.retail)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>

      <section className="staff-box">
        <h2>Staff Roster</h2>
        <table className="staff-table" data-testid="roster">
          <thead>
            <tr>
              {["Name", "Email", "Role", "Status"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {data.staff.map((s) => (
              <tr key={s.id}>
                <td>{staffName(s)}</td>
                <td>{String(s.email ?? "") || "—"}</td>
                <td>{String(s.role ?? "")}</td>
                <td>Active</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>

      {drill && (
        <Drawer title={drill.title} onClose={() => setDrill(null)}>
          <ul className="staff-lines">
            {drill.lines.map((l, i) => (
              <li key={i}>
                <strong>{l.lineName}</strong> {money(l.amount)} · {l.bucket.replace("_", " ")} {l.category ? `· ${l.category}` : ""} ·{" "}
                {new Date(l.createdAt).toLocaleDateString("en-GB")}
                {l.receiptNumber && (
                  <>
                    {" "}
                    · #{l.receiptNumber} <Link to={`/sales-records?receipt=${encodeURIComponent(l.receiptNumber)}`}>View receipt</Link>
                  </>
                )}
              </li>
            ))}
          </ul>
        </Drawer>
      )}
      {receipts && (
        <Drawer title={receipts.title} onClose={() => setReceipts(null)}>
          <ReceiptList matches={receipts.matches} money={money} />
        </Drawer>
      )}
    </section>
  );
}

function metricError(message: string): string {
  if (/does not exist|staff_metric_configs/i.test(message)) return "Staff metrics table not set up — run migration 072 on Supabase.";
  if (/42501|policy|permission|denied/i.test(message)) return "Permission denied — sign in as shop owner, admin, or manager.";
  return message || "Could not load staff metrics";
}

function Card({ label, value }: { label: string; value: string }) {
  return (
    <div className="staff-card">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

function Cell({
  row,
  column,
  money,
  open,
}: {
  row: LeaderboardRow;
  column: LeaderboardColumn;
  money: (n: number) => string;
  open: (lines: RevenueLine[]) => void;
}) {
  const value = row.stats.columnAmounts[column.id] ?? 0;
  if (!isMoneyColumn(column)) {
    if (column.kind === "items_added" && row.stats.items_added_value) return <>{`${value} (${money(row.stats.items_added_value)})`}</>;
    return <>{value}</>;
  }
  if (value <= 0) return <>{money(value)}</>;
  return (
    <button className="link-button" onClick={() => open(contributingLines(row.revenue, column))}>
      {money(value)}
    </button>
  );
}
