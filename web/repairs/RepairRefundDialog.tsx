// "Refund · {ticket}": one of the repair's payment receipts chosen, then the
// lines, reason and method of the refund in the transaction refund panel
// (with the refund PIN where the shop asks for it).
import { useEffect, useRef, useState } from "react";
import type { StoreRow } from "../data/storage";
import type { ShopSettings } from "../settings/settingsKeys";
import { loadRefundsOfSale } from "../transactions/refundWrites";
import { RefundPanel, type RefundDone } from "../transactions/RefundPanel";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { refundableReceipts, type RefundableReceipt } from "./repairRefund";
import { shortTicket, type Repair, type StaffRef } from "./repairRecord";

type Receipt = RefundableReceipt<StoredTransaction>;

export interface RepairRefundDialogProps {
  shopId: string;
  repair: Repair;
  /** The repair's linked receipts, as the detail view shows them. */
  receipts: readonly StoreRow<"transactions">[];
  staff: StaffRef;
  settings: ShopSettings | null;
  money: (n: number) => string;
  onClose: () => void;
  onDone: (done: RefundDone) => void;
}

export function RepairRefundDialog(props: RepairRefundDialogProps) {
  const [choices, setChoices] = useState<Receipt[] | null>(null);
  const [picked, setPicked] = useState<Receipt | null>(null);
  const { shopId, repair, receipts, money } = props;
  const moneyRef = useRef(money);
  moneyRef.current = money;

  useEffect(() => {
    let alive = true;
    const linked = receipts as StoredTransaction[];
    void Promise.all(linked.filter((t) => t.type !== "refund").map(async (t) => [t.id, await loadRefundsOfSale(t.id, shopId)] as const))
      .then((pairs) => {
        const refunds = new Map(pairs);
        if (alive) setChoices(refundableReceipts(repair.id, linked, (t) => refunds.get(t.id) ?? [], moneyRef.current));
      })
      .catch(() => alive && setChoices([]));
    return () => {
      alive = false;
    };
  }, [shopId, repair.id, receipts]);

  const ticket = shortTicket(repair.ticket_number);
  return (
    <div className="repairs-cover" role="dialog" aria-label={`Refund · ${ticket}`}>
      <div className="repairs-dialog repair-refund">
        <h3>Refund · {ticket}</h3>
        {picked ? (
          <RefundPanel
            sale={picked.sale}
            refunds={picked.refunds}
            settings={props.settings}
            shopId={shopId}
            staffId={props.staff.id}
            staffName={props.staff.name}
            vatRate={Number(props.settings?.vat_rate) || 20}
            money={money}
            confirmLabel={(total) => `Refund ${total}`}
            onCancel={() => setPicked(null)}
            onDone={props.onDone}
          />
        ) : (
          <>
            <p>Choose a payment receipt. Next you pick which lines to refund (e.g. repair labour but not tempered glass).</p>
            {choices === null ? (
              <p>Loading receipts…</p>
            ) : choices.length === 0 ? (
              <p>No refundable payments left on this ticket.</p>
            ) : (
              <ul className="repair-refund-receipts">
                {choices.map((c) => (
                  <li key={c.sale.id}>
                    <button type="button" onClick={() => setPicked(c)}>
                      <strong>{String(c.sale.receipt_number ?? "")}</strong> {c.amount} · {c.when} · {c.method} · {c.kind}
                      <span className="repairs-sub"> {c.lines}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div className="repairs-dialog-actions">
              <button type="button" onClick={props.onClose}>
                Cancel
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
