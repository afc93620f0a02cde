// The leaderboard's performance targets: each configured metric with the staff closest to it.
import type { StaffMetricConfig } from "../settings/staffPerformance";
import { targetProgress, type LeaderboardRow } from "./commission";
import type { Period } from "./periods";
import type { StaffData } from "./useStaffData";

export function LeaderboardTargets({
  metrics,
  emptyRules,
  rows,
  data,
  period: commissionPeriod,
}: {
  metrics: { list: StaffMetricConfig[]; error: string | null };
  /** No bundle or product commission rule is set either. */
  emptyRules: boolean;
  rows: LeaderboardRow[];
  data: StaffData;
  period: Period;
}) {
  return (
    <section className="staff-box">
      <h2>Staff Performance Targets</h2>
      {metrics.error && <p className="staff-note error">{metrics.error}</p>}
      {!metrics.list.length && emptyRules && !metrics.error && (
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
  );
}
