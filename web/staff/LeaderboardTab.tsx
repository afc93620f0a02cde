// The leaderboard tab: commission and targets, summary cards, the ranked staff table with its
// configurable columns, the daily breakdown and the roster, for one chosen period.
import { useState } from "react";
import { Link } from "react-router-dom";
import { useShopMoney } from "../settings/useShopMoney";
import type { CommissionMatch, RevenueLine } from "./commission";
import { localDate } from "./entitlement";
import { DailyBreakdownTable, LeaderboardTable, StaffRoster } from "./LeaderboardTables";
import { LeaderboardTargets } from "./LeaderboardTargets";
import { PERIODS, periodLabel, type PeriodKey } from "./periods";
import { StaffCharts } from "./StaffCharts";
import { useLeaderboardFigures } from "./useLeaderboardFigures";
import type { StaffData } from "./useStaffData";
import { Commission, Drawer, ReceiptList } from "./LeaderboardCommission";
import { DayField } from "../shared/DayField";

export function LeaderboardTab({ shopId, data }: { shopId: string; data: StaffData }) {
  const money = useShopMoney();
  const [key, setKey] = useState<PeriodKey>("month");
  const [customStart, setCustomStart] = useState("");
  const [customEnd, setCustomEnd] = useState("");
  const [drill, setDrill] = useState<{ title: string; lines: RevenueLine[] } | null>(null);
  const [receipts, setReceipts] = useState<{ title: string; matches: CommissionMatch[] } | null>(null);
  const {
    commissionPeriod,
    columns,
    bundles,
    metrics,
    rows,
    productRules,
    productMatches,
    bundleMatches,
    breakdown,
    totals,
    repairsBooked,
  } = useLeaderboardFigures(shopId, data, { key, customStart, customEnd });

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
            <DayField label="From" value={customStart} max={localDate()} onChange={setCustomStart} />
            <DayField label="To" value={customEnd} max={localDate()} onChange={setCustomEnd} />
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

      <LeaderboardTargets
        metrics={metrics}
        emptyRules={!bundles.length && !productRules.length}
        rows={rows}
        data={data}
        period={commissionPeriod}
      />

      <StaffCharts rows={rows} money={money} />

      <div className="staff-cards">
        <Card label="Total Repairs" value={String(repairsBooked)} />
        <Card label="Total Revenue" value={money(totals.total)} />
        <Card label="Repair labour" value={money(totals.labour)} />
        <Card label="Accessories + Retail" value={money(totals.goods)} />
      </div>

      <LeaderboardTable rows={rows} columns={columns} money={money} drill={(title, lines) => setDrill({ title, lines })} />

      <DailyBreakdownTable breakdown={breakdown} money={money} />

      <StaffRoster staff={data.staff} />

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

function Card({ label, value }: { label: string; value: string }) {
  return (
    <div className="staff-card">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}
