// One stored transaction in full: its lines with what was refunded, payment,
// refund state and history; reprint, refund, and the corrections of payment
// method and credited staff where the host allows them.
import { useCallback, useEffect, useMemo, useState } from "react";
import { paymentMethodLabel } from "../settings/formatting";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { PromoReceiptDialog } from "../sale/PromoReceiptDialog";
import { type TradeInContact } from "../sale/basket";
import { normalizePromoPresets, resolvePromoPosition, setReceiptPromoCode, type PromoCodeRow } from "../sale/receiptPromo";
import { Dialog } from "../shared/Dialog";
import { buildReceiptDataFromTransaction, type TillReceiptSettings } from "../sale/receiptData";
import { sendReceiptEmail } from "../sale/sendReceiptEmail";
import {
  isFullyRefundedLine,
  isPartlyRefundedLine,
  isRefundableLine,
  lineAmountLeft,
  lineFullAmount,
  netRemaining,
  refundedAmountByLine,
  refundedQtyByLine,
  refundLineKey,
  refundNoteText,
  refundState,
  returnedValue,
  returnsOfSale,
} from "../sale/refunds";
import { RefundPanel } from "./RefundPanel";
import { cardRefundNotice } from "./refundSelection";
import { correctPaymentMethod, reassignTransactionStaff } from "./transactionCorrections";
import { loadRefundsOfSale } from "./refundWrites";
import { getRepairLocalFirst } from "./repairLinks";
import { getSupplierOrder } from "../orders/supplierOrders";
import {
  primaryRepairIdOfTransaction,
  transactionIncludesRepair,
  transactionTypeLabel,
  type StoredTransaction,
} from "./transactionLoading";
import { PaymentCorrection, StaffCorrection, type StaffChoice } from "./TransactionCorrections";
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

function whenText(iso: unknown): string {
  const t = Date.parse(String(iso ?? ""));
  return Number.isFinite(t) ? new Date(t).toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" }) : "";
}

export function paymentText(tx: StoredTransaction, money: (n: number) => string): string {
  if (tx.payment_method !== "mixed") return paymentMethodLabel(tx.payment_method);
  const details = (tx.payment_details ?? {}) as {
    splits?: { method: string; amount: number }[];
    cash_amount?: number;
    card_amount?: number;
  };
  const splits = Array.isArray(details.splits) ? details.splits.filter((s) => Number(s.amount) > 0) : [];
  if (splits.length) return splits.map((s) => `${paymentMethodLabel(s.method)} ${money(Number(s.amount))}`).join(" + ");
  const parts = [
    Number(details.cash_amount) > 0 ? `Cash ${money(Number(details.cash_amount))}` : "",
    Number(details.card_amount) > 0 ? `Card ${money(Number(details.card_amount))}` : "",
  ].filter(Boolean);
  return parts.length ? parts.join(" + ") : "Split";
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

  const repairId = primaryRepairIdOfTransaction(tx);
  const [repair, setRepair] = useState<Record<string, unknown> | null>(null);
  useEffect(() => {
    if (!repairId) return;
    let live = true;
    void getRepairLocalFirst(repairId, shopId).then(
      (r) => live && setRepair(r),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [repairId, shopId]);
  const otherRepairReceipts = repairId
    ? all
        .filter((r) => r.id !== tx.id && (r.repair_id === repairId || primaryRepairIdOfTransaction(r) === repairId))
        .sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")))
    : [];
  const order = getSupplierOrder(tx);
  const childPayments = all.filter((r) => r.original_transaction_id === tx.id && r.type !== "refund" && r.type !== "exchange");
  const details = (tx.payment_details ?? {}) as Record<string, unknown>;
  const tradeIn = !!details.trade_in || (tx.items ?? []).some((l) => l.line_kind === "trade_in");
  const payout =
    Number(details.customer_payout) > 0
      ? Number(details.customer_payout)
      : Number(tx.total_amount) < 0
        ? Math.abs(Number(tx.total_amount))
        : 0;
  // Who sold the traded-in goods: the sale's own record of them, else the first trade-in line's.
  const seller = ((details.trade_in_contact as TradeInContact | undefined) ??
    (tx.items ?? []).map((l) => (l as { trade_in_contact?: TradeInContact }).trade_in_contact).find(Boolean) ??
    null) as TradeInContact | null;
  const sellerName = seller ? [seller.first_name, seller.last_name].filter(Boolean).join(" ") : "";
  const refunds = useMemo(() => mergeById(returnsOfSale(tx.id, all), loaded), [tx.id, all, loaded]);
  const refundedTotal = refunds.reduce((s, r) => s + returnedValue(r), 0);
  const isSale = tx.type === "sale" || tx.type === "repair_payment";
  const net = netRemaining(tx, refunds);
  const state = refundState(tx, refunds);
  const amounts = refundedAmountByLine(refunds);
  const quantities = refundedQtyByLine(refunds);
  const originalSale = tx.original_transaction_id ? all.find((r) => r.id === tx.original_transaction_id) : undefined;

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
      <p>
        {[whenText(tx.created_at), transactionTypeLabel(tx)].filter(Boolean).join(" · ")}
        {transactionIncludesRepair(tx) && <span className="tx-badge"> Repair</span>}
      </p>
      <dl className="tx-summary">
        <dt>Staff</dt>
        <dd>
          {tx.staff_name || "—"}
          {props.canEditStaff && isSale && (
            <button type="button" onClick={() => setPanel("staff")}>
              Change
            </button>
          )}
        </dd>
        <dt>Payment</dt>
        <dd>
          {paymentText(tx, money)}
          {props.canEditPayment && (
            <button type="button" onClick={() => setPanel("payment")}>
              Change
            </button>
          )}
        </dd>
        {refunds.length > 0 && isSale ? (
          <>
            <dt>Net after refunds</dt>
            <dd data-testid="tx-net">
              <s>Was {money(Math.abs(Number(tx.total_amount) || 0))}</s> {money(net)} <small>{money(refundedTotal)} refunded</small>
            </dd>
          </>
        ) : (
          <>
            <dt>Total</dt>
            <dd>{money(Number(tx.total_amount) || 0)}</dd>
          </>
        )}
        <dt>VAT</dt>
        <dd>{money(Number(tx.tax_amount) || 0)}</dd>
      </dl>

      <ul className="till-found-lines" data-testid="tx-lines">
        {(tx.items ?? []).map((line, i) => {
          const key = refundLineKey(line);
          const back = amounts.get(key) ?? 0;
          const full = isFullyRefundedLine(line, amounts);
          const partly = isPartlyRefundedLine(line, amounts);
          const units = quantities.get(key) ?? 0;
          const amount = lineFullAmount(line);
          return (
            <li key={`${key}-${i}`}>
              <span>
                {line.line_kind === "trade_in" ? "Trade-In: " : ""}
                {line.name ?? "Item"}
                {full && <strong> Refunded</strong>}
                {line.note ? <small> {line.note}</small> : null} <small>Qty: {line.qty ?? 1}</small>
                {units > 0 && (
                  <small>
                    {" "}
                    ({units} refunded){partly ? ` · ${money(back)}` : ""}
                  </small>
                )}
              </span>
              {isRefundableLine(line) && back > 0 ? (
                <span>
                  <s>{money(amount)}</s> {full ? "Refunded" : money(lineAmountLeft(line, amounts))}
                </span>
              ) : (
                <span>
                  {amount > 0
                    ? money(Number(line.line_total ?? amount))
                    : Number(line.display_amount) > 0
                      ? money(Number(line.display_amount))
                      : "—"}
                </span>
              )}
            </li>
          );
        })}
      </ul>
      <p>
        Subtotal: {money(Number(tx.subtotal) || 0)}
        {Number(tx.discount_amount) > 0 && ` · Discount: -${money(Number(tx.discount_amount))}`}
        {Number(tx.promo_discount_amount) > 0 && ` · Promo: -${money(Number(tx.promo_discount_amount))}`}
      </p>

      {state === "full" && <p className="tx-banner">Fully refunded ({money(refundedTotal)} total)</p>}
      {state === "partial" && (
        <p className="tx-banner">
          Partially refunded — {money(refundedTotal)} refunded, {money(net)} remaining
        </p>
      )}
      {repairId && (
        <section data-testid="tx-linked-repair">
          <h3>Linked repair ticket</h3>
          <p>
            <a href={`/repairs?view_repair=${encodeURIComponent(repairId)}`}>View repair</a>
            {repair &&
              ` ${[repair.ticket_number, [repair.customer_first_name, repair.customer_last_name].filter(Boolean).join(" "), [repair.device_make, repair.device_model].filter(Boolean).join(" ")].filter(Boolean).join(" · ")}`}
          </p>
          {otherRepairReceipts.length > 0 && (
            <>
              <h4>Other receipts for this repair</h4>
              <ul>
                {otherRepairReceipts.map((r) => (
                  <li key={r.id}>
                    {r.receipt_number} {money(Number(r.total_amount) || 0)} · {whenText(r.created_at)}
                  </li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
      {order && (
        <section data-testid="tx-supplier-order">
          <p>
            {order.status === "settled"
              ? "Order paid"
              : order.status === "open"
                ? `Balance to pay ${money(order.balance_due)}`
                : "Order cancelled"}
            {order.collected_at ? " · Collected" : ""}
          </p>
          <p>
            {order.lines.map((l) => `${l.qty ?? 1}× ${l.name ?? "Item"}`).join(", ")} · order {money(order.order_total)}, paid{" "}
            {money(order.deposit_paid)}
          </p>
          {order.collected_at && (
            <p>
              Collected {whenText(order.collected_at)}
              {order.collected_by_staff_name ? ` · by ${order.collected_by_staff_name}` : ""}
            </p>
          )}
          {childPayments.map((c) => (
            <p key={c.id}>
              {c.receipt_number} {money(Number(c.total_amount) || 0)}
            </p>
          ))}
        </section>
      )}
      {tradeIn && (
        <section data-testid="tx-trade-in">
          <h3>Trade-in payout</h3>
          <p>
            Method: {paymentMethodLabel(String(details.payout_method ?? tx.payment_method ?? ""))}
            {payout > 0 && ` · Paid out: −${money(payout)}`}
          </p>
          {seller && (
            <>
              <h4>Seller details</h4>
              {sellerName && <p>Name: {sellerName}</p>}
              {seller.phone && <p>Phone: {seller.phone}</p>}
              {seller.email && <p>Email: {seller.email}</p>}
            </>
          )}
        </section>
      )}
      {originalSale && (tx.type === "refund" || tx.type === "exchange") && (
        <p>
          Original sale: {originalSale.receipt_number}
          {/* An exchange keeps its reason with its money in the payment details. */}
          {(tx.refund_reason ?? tx.payment_details?.exchange_reason)
            ? ` — ${String(tx.refund_reason ?? tx.payment_details?.exchange_reason)}`
            : ""}
        </p>
      )}
      {tx.type === "refund"
        ? refundNoteText(tx.notes, originalSale?.receipt_number) && (
            <p>Refund note: {refundNoteText(tx.notes, originalSale?.receipt_number)}</p>
          )
        : tx.notes && <p className="tx-notes">{tx.notes}</p>}
      {refunds.length > 0 && (
        <section data-testid="tx-refund-history">
          <h3>
            Refund history <small>({money(refundedTotal)} total refunded)</small>
          </h3>
          <ul>
            {refunds.map((r) => (
              <li key={r.id}>
                {r.receipt_number} · {whenText(r.created_at)}
                {r.type === "exchange"
                  ? ` — Exchange: ${String(r.payment_details?.exchange_reason ?? "")}`
                  : `${r.refund_reason ? ` — ${r.refund_reason}` : ""}${refundNoteText(r.notes, tx.receipt_number) ? ` · Note: ${refundNoteText(r.notes, tx.receipt_number)}` : ""}`}{" "}
                · {money(returnedValue(r))}
              </li>
            ))}
          </ul>
        </section>
      )}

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
      {panel === "email" && (
        <section data-testid="tx-email">
          <input
            type="email"
            aria-label="Email address"
            placeholder="customer@example.com"
            value={emailTo}
            onChange={(e) => setEmailTo(e.target.value)}
          />
          <button type="button" disabled={sending} onClick={() => void sendEmail()}>
            {sending ? "Sending..." : "Send"}
          </button>
        </section>
      )}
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
