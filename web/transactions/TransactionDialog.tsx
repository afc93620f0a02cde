// One stored transaction in full: its lines with what was refunded, payment,
// refund state and history; reprint, refund, and the corrections of payment
// method and credited staff where the host allows them.
import { useCallback, useEffect, useMemo, useState } from "react";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { PromoReceiptDialog } from "../sale/PromoReceiptDialog";
import { normalizePromoPresets, resolvePromoPosition, setReceiptPromoCode, type PromoCodeRow } from "../sale/receiptPromo";
import { Dialog } from "../shared/Dialog";
import { buildReceiptDataFromTransaction, type TillReceiptSettings } from "../sale/receiptData";
import { sendReceiptEmail } from "../sale/sendReceiptEmail";
import { netRemaining, refundState, returnedValue, returnsOfSale } from "../sale/refunds";
import { RefundPanel } from "./RefundPanel";
import { cardRefundNotice } from "./refundSelection";
import { correctPaymentMethod, reassignTransactionStaff } from "./transactionCorrections";
import { loadRefundsOfSale } from "./refundWrites";
import type { StoredTransaction } from "./transactionLoading";
import { PaymentCorrection, StaffCorrection, type StaffChoice } from "./TransactionCorrections";
import { TransactionRelated } from "./TransactionRelated";
import { TransactionSummary } from "./TransactionSummary";
import { said, type Result } from "../shared/result";

export interface TransactionDialogProps {
  transaction: StoredTransaction;
  allTransactions?: StoredTransaction[];
  settings: ShopSettings | null;
  shopId: string;
  staffId?: string | null;
  staffName?: string | null;
  vatRate?: number;
  money: (n: number) => string;
  canDelete?: boolean;
  canEditPayment?: boolean;
  canEditStaff?: boolean;
  /** The till's refund panel shows the dialog without its own refund. */
  canRefund?: boolean;
  staffMembers?: StaffChoice[];
  onClose: () => void;
  onPrint?: (tx: StoredTransaction, promo: PromoCodeRow | null, refunds: StoredTransaction[]) => Promise<Result<string>>;
  onDelete?: (tx: StoredTransaction) => void;
  onRefunded?: () => void;
  onPaymentUpdated?: (tx: StoredTransaction) => void;
  onStaffUpdated?: (tx: StoredTransaction) => void;
  onMessage?: (text: string, kind: "success" | "error") => void;
  /** Starts an exchange against this sale (the till's exchange mode); without it the dialog offers none. */
  onExchange?: (tx: StoredTransaction) => void;
  testId?: string;
}

const PRINT_STATUS_MS = 4000;
const EMAIL_STATUS_MS = 5000;

function mergeById(a: StoredTransaction[], b: StoredTransaction[]): StoredTransaction[] {
  const byId = new Map<string, StoredTransaction>();
  for (const r of [...a, ...b]) byId.set(r.id, r);
  return [...byId.values()].sort((x, y) => String(y.created_at ?? "").localeCompare(String(x.created_at ?? "")));
}

/** The address to e-mail the receipt to, and its send button. */
function EmailReceiptForm(p: { to: string; onTo: (to: string) => void; sending: boolean; onSend: () => void }) {
  return (
    <section data-testid="tx-email">
      <input
        type="email"
        aria-label="Email address"
        placeholder="customer@example.com"
        value={p.to}
        onChange={(e) => p.onTo(e.target.value)}
      />
      <button type="button" disabled={p.sending} onClick={p.onSend}>
        {p.sending ? "Sending..." : "Send"}
      </button>
    </section>
  );
}

export function TransactionDialog(props: TransactionDialogProps) {
  const { shopId, money, settings } = props;
  const [tx, setTx] = useState(props.transaction);
  const all = useMemo(() => props.allTransactions ?? [], [props.allTransactions]);
  const [loaded, setLoaded] = useState<StoredTransaction[]>([]);
  const [status, setStatus] = useState("");
  const [panel, setPanel] = useState<"" | "refund" | "payment" | "staff" | "email">("");
  const [emailTo, setEmailTo] = useState("");
  const [sending, setSending] = useState(false);
  const [promoOpen, setPromoOpen] = useState(false);

  const reloadRefunds = useCallback(() => {
    void loadRefundsOfSale(tx.id, shopId).then(setLoaded, () => undefined);
  }, [tx.id, shopId]);
  useEffect(reloadRefunds, [reloadRefunds]);

  const refunds = useMemo(() => mergeById(returnsOfSale(tx.id, all), loaded), [tx.id, all, loaded]);
  const refundedTotal = refunds.reduce((s, r) => s + returnedValue(r), 0);
  const isSale = tx.type === "sale" || tx.type === "repair_payment";
  const net = netRemaining(tx, refunds);
  const state = refundState(tx, refunds);

  const say = (text: string, kind: "success" | "error") => {
    setStatus(text);
    props.onMessage?.(text, kind);
  };
  const reprint = async (promo: PromoCodeRow | null = null, printed: StoredTransaction = tx) => {
    if (!props.onPrint) return;
    setStatus("Sending to printer…");
    try {
      const answer = await props.onPrint(printed, promo, refunds);
      say(said(answer), answer.ok ? "success" : "error");
    } catch (error) {
      say(error instanceof Error && error.message ? error.message : "Print failed.", "error");
    }
    setTimeout(() => setStatus(""), PRINT_STATUS_MS);
  };

  const sendEmail = async () => {
    const to = emailTo.trim();
    if (!to) return say("Enter an email address.", "error");
    setSending(true);
    // The receipt as it was sold, not the view after refunds.
    const shopSettings = (settings ?? {}) as TillReceiptSettings;
    const result = await sendReceiptEmail(
      to,
      buildReceiptDataFromTransaction(tx, shopSettings),
      shopSettings,
      String(tx.receipt_number ?? ""),
      shopId,
    );
    setSending(false);
    if (result.success) say(result.queued ? "Receipt email queued." : "Receipt emailed successfully.", "success");
    else say(result.error || "Failed to send email.", "error");
    setTimeout(() => setStatus(""), EMAIL_STATUS_MS);
  };

  return (
    <Dialog title={`Receipt ${tx.receipt_number ?? ""}`} onClose={props.onClose} testId={props.testId ?? "transaction-dialog"}>
      <TransactionSummary
        tx={tx}
        refunds={refunds}
        refundedTotal={refundedTotal}
        net={net}
        state={state}
        isSale={isSale}
        money={money}
        canEditStaff={props.canEditStaff}
        canEditPayment={props.canEditPayment}
        onChangeStaff={() => setPanel("staff")}
        onChangePayment={() => setPanel("payment")}
      />
      <TransactionRelated tx={tx} all={all} refunds={refunds} refundedTotal={refundedTotal} shopId={shopId} money={money} />

      {status && <p role="status">{status}</p>}
      {promoOpen && (
        <PromoReceiptDialog
          shopId={shopId}
          currencyCode={String(settingValue(settings, "currency_code") || "GBP")}
          presets={normalizePromoPresets(settingValue(settings, "promo_checkout_presets"))}
          defaultPosition={resolvePromoPosition(null, settingValue(settings, "receipt_promo_default_position"))}
          defaultMessage={settingValue<string>(settings, "receipt_promo_default_message")}
          onClose={() => setPromoOpen(false)}
          onCreated={(promo) => {
            setPromoOpen(false);
            const withPromo = { ...tx, receipt_promo_code_id: promo.id };
            setTx(withPromo);
            // The code is the sale's receipt promo from now on, also when the print itself fails.
            void setReceiptPromoCode(tx.id, promo.id).catch((error: unknown) =>
              console.warn("[POS] Receipt promo could not be recorded on the sale:", error),
            );
            void reprint(promo, withPromo);
          }}
        />
      )}

      {panel === "refund" && (
        <RefundPanel
          sale={tx}
          refunds={refunds}
          settings={settings}
          shopId={shopId}
          staffId={props.staffId}
          staffName={props.staffName}
          vatRate={props.vatRate ?? 20}
          money={money}
          onCancel={() => setPanel("")}
          onDone={(done) => {
            setPanel("");
            const card = cardRefundNotice(done.paymentMethod, done.paymentDetails, done.refundTotal, money);
            say(`Refund processed: ${done.receiptNumber}${card ? `. ${card}` : ""}`, "success");
            reloadRefunds();
            props.onRefunded?.();
          }}
        />
      )}
      {panel === "email" && <EmailReceiptForm to={emailTo} onTo={setEmailTo} sending={sending} onSend={() => void sendEmail()} />}
      {panel === "payment" && (
        <PaymentCorrection
          tx={tx}
          money={money}
          onCancel={() => setPanel("")}
          onSave={async (method, parts) => {
            const splitLines = method === "mixed" ? parts : undefined;
            const result = await correctPaymentMethod(
              tx,
              { payment_method: method, payment_details: tx.payment_details ?? null, splitLines },
              { staffName: props.staffName },
            );
            if (!result.success) return say(result.error, "error");
            setTx(result.transaction);
            setPanel("");
            say(result.message, "success");
            props.onPaymentUpdated?.(result.transaction);
          }}
        />
      )}
      {panel === "staff" && (
        <StaffCorrection
          staff={props.staffMembers ?? []}
          current={tx.staff_id ?? null}
          onCancel={() => setPanel("")}
          onSave={async (member) => {
            const result = await reassignTransactionStaff(
              tx,
              { staff_id: member?.id, staff_name: member?.name },
              { editorStaffName: props.staffName },
            );
            if (!result.success) return say(result.error, "error");
            setTx(result.transaction);
            setPanel("");
            say(result.message, "success");
            props.onStaffUpdated?.(result.transaction);
          }}
        />
      )}

      <div className="till-checkout-actions">
        {props.onPrint && (
          <button type="button" className="till-primary" data-testid="tx-reprint" onClick={() => void reprint()}>
            Reprint
          </button>
        )}
        {props.onPrint && (
          <button type="button" data-testid="tx-print-promo" onClick={() => setPromoOpen(true)}>
            Print with promo
          </button>
        )}
        <button type="button" data-testid="tx-email-open" onClick={() => setPanel("email")}>
          Email receipt
        </button>
        {props.canRefund !== false && isSale && net > 0.009 && panel !== "refund" && (
          <button type="button" data-testid="tx-refund" onClick={() => setPanel("refund")}>
            Refund
          </button>
        )}
        {props.onExchange && tx.type === "sale" && tx.receipt_number && (
          <button type="button" data-testid="tx-exchange" onClick={() => props.onExchange?.(tx)}>
            Exchange
          </button>
        )}
        {props.canDelete && props.onDelete && (
          <button type="button" onClick={() => props.onDelete?.(tx)}>
            Delete
          </button>
        )}
        <button type="button" onClick={props.onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
