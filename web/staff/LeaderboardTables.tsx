// The leaderboard's tables: the ranked staff with their configured columns (a money cell opens the lines
// behind it), the daily sales breakdown and the staff roster.
import type { LeaderboardColumn } from "../settings/staffPerformance";
import { contributingLines, isMoneyColumn, staffName, type LeaderboardRow, type RevenueLine } from "./commission";
import type { DayRow } from "./dailyBreakdown";
import type { StaffData } from "./useStaffData";

type Money = (n: number) => string;

export function LeaderboardTable({
  rows,
  columns,
  money,
  drill,
}: {
  rows: LeaderboardRow[];
  columns: LeaderboardColumn[];
  money: Money;
  drill: (title: string, lines: RevenueLine[]) => void;
}) {
  return (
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
                    <Cell row={r} column={c} money={money} open={(lines) => drill(`${r.name} — ${c.label}`, lines)} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function DailyBreakdownTable({ breakdown, money }: { breakdown: DayRow[]; money: Money }) {
  return (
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
  );
}

export function StaffRoster({ staff }: { staff: StaffData["staff"] }) {
  return (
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
          {staff.map((s) => (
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
  money: Money;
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
