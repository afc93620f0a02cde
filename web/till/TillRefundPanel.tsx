// The till's refund mode: recent transactions, a receipt lookup, and the refund
// of the chosen sale's lines; the refund's receipt is offered as the till offers
// a sale's.
import { useCallback, useRef, useState } from "react";
import { isOnline } from "../data/storage";
import { getEnabledPaymentMethods } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { Dialog } from "../shared/Dialog";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { useScanWedge } from "./useScanWedge";
import { ManualRefundPanel } from "../transactions/ManualRefundPanel";
import { RefundPanel, type RefundDone, type RefundPanelFields } from "../transactions/RefundPanel";
import { cardRefundNotice } from "../transactions/refundSelection";
import { printStoredReceipt } from "../transactions/storedReceiptPrint";
import { TransactionDialog } from "../transactions/TransactionDialog";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { readDraft, writeDraft } from "./refundDraft";
import { refundReceiptChoice } from "./refundReceipt";
import { TillRefundLookup } from "./TillRefundLookup";
import { useRefundLookup } from "./useRefundLookup";

interface TillRefundPanelProps {
  shopId: string;
  settings: ShopSettings | null;
  staff: { id: string; name: string } | null;
  vatRate: number;
  money: (n: number) => string;
  showToast: (text: string, tone?: "info" | "error", ms?: number) => void;
  onReceipt: (pending: PendingReceipt) => void;
  onClose: () => void;
  /** Starts an exchange of a sale viewed here. */
  onExchange?: (sale: StoredTransaction) => void;
}

export function TillRefundPanel(props: TillRefundPanelProps) {
  const { shopId, money, showToast } = props;
  const [draft] = useState(readDraft);
  const { recent, reload, code, setCode, looking, message, choices, refunding, setRefunding, start, lookup } = useRefundLookup(
    shopId,
    draft,
  );
  const [viewing, setViewing] = useState<StoredTransaction | null>(null);
  const [manual, setManual] = useState(false);
  const methods = getEnabledPaymentMethods(settingValue(props.settings, "pos_enabled_payment_methods"));

  // What the refund and the detail dialog both need to know of the till.
  const context = {
    settings: props.settings,
    shopId,
    staffId: props.staff?.id,
    staffName: props.staff?.name,
    vatRate: props.vatRate,
    money,
  };

  // Once the panel is closed nothing of it is kept, whatever the refund's fields still report on their way out.
  const closed = useRef(false);
  const keepDraft = useCallback(
    (fields: RefundPanelFields) => {
      if (refunding && !closed.current) writeDraft({ ...fields, refundReceipt: code, originalTx: refunding.sale });
    },
    [refunding, code],
  );

  // Scans while the panel is open: a receipt fills the lookup and opens it; in a manual refund a product's barcode links it.
  const root = useRef<HTMLDivElement>(null);
  const [manualScan, setManualScan] = useState<{ code: string; at: number } | null>(null);
  const [manualPicking, setManualPicking] = useState(false);
  useScanWedge(root, !viewing && !refunding && !(manual && manualPicking), (scanned) => {
    if (manual) return setManualScan({ code: scanned, at: Date.now() });
    setCode(scanned);
    void lookup(scanned);
  });
  const done = (result: RefundDone) => {
    const sale = refunding?.sale ?? null;
    setRefunding(null);
    setManual(false);
    writeDraft(null);
    const card = cardRefundNotice(result.paymentMethod, result.paymentDetails, result.refundTotal, money);
    showToast(
      `Refund processed: ${result.receiptNumber} — choose receipt option below.${isOnline() ? "" : " (saved offline)"}${card ? ` ${card}` : ""}`,
      "info",
      card ? 10000 : undefined,
    );
    props.onReceipt(refundReceiptChoice(result, sale, props));
  };

  // Closing the panel ends this refund: the next one starts from the list, not from this receipt.
  const closeForGood = () => {
    closed.current = true;
    writeDraft(null);
    props.onClose();
  };

  return (
    <Dialog title="Refund" onClose={closeForGood} testId="till-refund-panel">
      <div ref={root}>
        {refunding ? (
          <>
            <dl className="tx-summary" data-testid="till-refund-summary">
              <dt>Original Receipt</dt>
              <dd>{refunding.sale.receipt_number}</dd>
              <dt>Date</dt>
              <dd>
                {new Date(String(refunding.sale.created_at ?? "")).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}
              </dd>
              <dt>Original Total</dt>
              <dd>{money(Number(refunding.sale.total_amount) || 0)}</dd>
            </dl>
            <RefundPanel
              till
              sale={refunding.sale}
              refunds={refunding.refunds}
              {...context}
              methods={methods}
              confirmLabel={(total) => `Confirm Refund (${total})`}
              draft={draft?.originalTx?.id === refunding.sale.id ? draft : null}
              onFieldsChange={keepDraft}
              onCancel={() => {
                setRefunding(null);
                writeDraft(null);
              }}
              onDone={done}
            />
          </>
        ) : manual ? (
          <ManualRefundPanel
            {...context}
            methods={methods}
            scan={manualScan}
            onPickingChange={setManualPicking}
            onCancel={() => setManual(false)}
            onDone={done}
          />
        ) : (
          <TillRefundLookup
            code={code}
            onCode={setCode}
            looking={looking}
            message={message}
            choices={choices}
            recent={recent}
            money={money}
            lookup={() => void lookup()}
            start={(sale) => void start(sale)}
            reload={reload}
            view={setViewing}
            onManual={() => setManual(true)}
          />
        )}
      </div>
      {viewing && (
        <TransactionDialog
          transaction={viewing}
          allTransactions={recent ?? []}
          {...context}
          canRefund={false}
          onClose={() => setViewing(null)}
          onExchange={props.onExchange}
          // The receipt as it was sold, not the view after refunds.
          onPrint={(tx, promo) => printStoredReceipt(tx, props.settings, promo)}
        />
      )}
    </Dialog>
  );
}
