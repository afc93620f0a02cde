// What the repair view reads around the repair: its customer and its parent (this device first, then
// the back-end), and the receipts that paid towards it, reconciled with the amount the repair keeps.
import { useEffect, useRef, useState } from "react";
import type { StoreRow } from "../data/storage";
import { reconcileRepairAmountPaid } from "./repairPayments";
import type { Repair } from "./repairRecord";
import type { Customer } from "../customers/customerData";
import { loadParentRepair, loadRepairCustomer, refreshOpenRepair } from "./repairView";

export function useRepairDetailData(shopId: string, repair: Repair, listed: readonly Repair[], onChanged: (repair: Repair) => void) {
  const [receipts, setReceipts] = useState<StoreRow<"transactions">[]>([]);
  // The lock code is hidden again whenever another repair opens.
  const [revealed, setRevealed] = useState(false);
  const [customer, setCustomer] = useState<Customer | null>(null);
  const [parent, setParent] = useState<Repair | null>(null);
  // Counts the refunds made here: each one reads the receipts again.
  const [refunded, setRefunded] = useState(0);
  const live = useRef({ repair, listed, onChanged });
  live.current = { repair, listed, onChanged };

  // Around the repair: its customer and its parent (this device first, then the back-end).
  useEffect(() => {
    let alive = true;
    setCustomer(null);
    setParent(null);
    const { repair: r, listed: list } = live.current;
    void loadRepairCustomer(shopId, r.customer_id).then((c) => alive && setCustomer(c));
    void loadParentRepair(shopId, r, list).then((p) => alive && setParent(p));
    return () => {
      alive = false;
    };
  }, [shopId, repair.id, repair.customer_id, repair.parent_repair_id]);

  useEffect(() => {
    let alive = true;
    setRevealed(false);
    const reconcile = () =>
      reconcileRepairAmountPaid(shopId, repair.id).then((outcome) => {
        if (!alive || !outcome) return;
        setReceipts(outcome.transactions);
        if (outcome.amountPaid !== null) live.current.onChanged({ ...live.current.repair, amount_paid: outcome.amountPaid } as Repair);
      });
    // Shown at once and reconciled; online, the back-end's copy and the recent sales are read, then reconciled again.
    void reconcile()
      .then(() => refreshOpenRepair(shopId, live.current.repair))
      .then((fresh) => {
        if (!alive) return;
        if (fresh) live.current.onChanged(fresh);
        return reconcile();
      });
    return () => {
      alive = false;
    };
    // Reconciled when another repair opens or after a refund, not on every change of this one.
  }, [shopId, repair.id, refunded]);

  const refundMade = () => setRefunded((n) => n + 1);
  return { receipts, customer, parent, revealed, setRevealed, refundMade, live };
}
