// An edited repair's history in the intake form, with its payments.
import { useEffect, useState } from "react";
import type { ShopSettings } from "../settings/settingsKeys";
import { loadRepairTransactions, repairHistoryRows, type HistoryRow } from "./intakeHistory";
import type { Repair } from "./repairRecord";

export function IntakeRepairHistory({ shopId, repair, settings }: { shopId: string; repair: Repair; settings: ShopSettings | null }) {
  const [history, setHistory] = useState<HistoryRow[]>([]);
  useEffect(() => {
    let alive = true;
    void loadRepairTransactions(shopId, repair.id).then((txs) => alive && setHistory(repairHistoryRows(repair, txs, settings)));
    return () => {
      alive = false;
    };
  }, [repair, shopId, settings]);
  if (history.length === 0) return null;
  return (
    <section className="intake-history" aria-label="Repair History">
      <h3>Repair History</h3>
      <dl>
        {history.map((row) => (
          <div key={row.label}>
            <dt>{row.label}</dt>
            <dd>{row.text}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
