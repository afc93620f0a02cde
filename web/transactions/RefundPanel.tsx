// "Process refund" inside the transaction dialog: the lines with something left,
// their units and partial amounts, the reason, notes, method and the faulty box,
// then the refund PIN (when the shop asks for it) and the refund itself.
import { useEffect, useMemo, useState } from "react";
import { isFaultyReason, lineFullAmount } from "../sale/refunds";
import type { TransactionRow } from "../sale/transactionRecord";
import { RefundActions } from "./RefundPinDialog";
import type { RefundPinSettings } from "./refundPin";
import {
  choiceAmount,
  choicesToItems,
  choicesTotal,
  refundChoices,
  withPartialAmount,
  withQty,
  type RefundChoice,
} from "./refundSelection";
import { processRefund, type RefundResult } from "./refundWrites";
import { useRefundTerms, type RefundContext, type RefundMethod } from "./useRefundTerms";
import type { StoredTransaction } from "./transactionLoading";

const DIALOG_METHODS: RefundMethod[] = [
  { value: "cash", label: "Cash" },
  { value: "card", label: "Card" },
  { value: "transfer", label: "Bank" },
  { value: "invoice", label: "Invoice" },
];

/** What the refund panel holds, for a draft that survives a reload of the till. */
export interface RefundPanelFields {
  refundItems: RefundChoice[];
  refundReason: string;
  refundReasonOther: string;
  refundNotes: string;
  isFaultyReturn: boolean;
  refundPaymentMethod: string;
  refundCashAmount: string;
  refundCardAmount: string;
}

export type RefundDone = Extract<RefundResult, { success: true }> & {
  paymentMethod: string;
  paymentDetails: Record<string, unknown> | null;
};

export function RefundPanel(
  props: RefundContext & {
    sale: StoredTransaction;
    refunds: TransactionRow[];
    /** The methods offered ("mixed" asks for the cash and card parts). */
    methods?: RefundMethod[];
    confirmLabel?: (total: string) => string;
    /** A draft to start from, and where each change of the fields goes. */
    draft?: Partial<RefundPanelFields> | null;
    onFieldsChange?: (fields: RefundPanelFields) => void;
    onCancel: () => void;
    onDone: (done: RefundDone) => void;
    /** In the till's refund panel: its own words, and each line's unit price, units sold and units left. */
    till?: boolean;
  },
) {
  const draft = props.draft ?? {};
  const METHODS = props.methods ?? DIALOG_METHODS;
  const { sale, money } = props;
  const initial = useMemo(() => refundChoices(sale, props.refunds), [sale, props.refunds]);
  // A draft's lines count only where they are still lines of this sale with that much left.
  const [choices, setChoices] = useState<RefundChoice[]>(() =>
    initial.map((c) => {
      const saved = draft.refundItems?.find((d) => d.key === c.key);
      return saved
        ? {
            ...c,
            selected: saved.selected,
            qty: Math.min(c.maxQty, Math.max(1, saved.qty)),
            partialAmount: saved.partialAmount !== null && saved.partialAmount <= c.maxAmount ? saved.partialAmount : null,
          }
        : c;
    }),
  );
  const [faulty, setFaulty] = useState(draft.isFaultyReturn ?? false);
  const total = choicesTotal(choices);
  const terms = useRefundTerms({
    settings: props.settings,
    methods: METHODS,
    startMethod: sale.payment_method === "mixed" ? "cash" : String(sale.payment_method || "cash"),
    start: {
      reason: draft.refundReason,
      other: draft.refundReasonOther,
      notes: draft.refundNotes,
      method: draft.refundPaymentMethod,
      cash: draft.refundCashAmount,
      card: draft.refundCardAmount,
    },
    total,
    money,
    onFaultyReason: () => setFaulty(true),
    wording: props.till ? "till" : "dialog",
  });
  const { reason, other, notes, method, cashPart, cardPart, finalReason, splitDetails } = terms;
  const onFieldsChange = props.onFieldsChange;
  useEffect(() => {
    onFieldsChange?.({
      refundItems: choices,
      refundReason: reason,
      refundReasonOther: other,
      refundNotes: notes,
      isFaultyReturn: faulty,
      refundPaymentMethod: method,
      refundCashAmount: cashPart,
      refundCardAmount: cardPart,
    });
  }, [onFieldsChange, choices, reason, other, notes, faulty, method, cashPart, cardPart]);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  if (initial.length === 0) return <p>All items on this receipt have been refunded.</p>;

  const change = (key: string, next: (c: RefundChoice) => RefundChoice) => setChoices((cs) => cs.map((c) => (c.key === key ? next(c) : c)));
  const allSelected = choices.every((c) => c.selected);

  const submit = async () => {
    setBusy(true);
    const result = await processRefund({
      originalTx: sale,
      shopId: props.shopId,
      staffId: props.staffId,
      staffName: props.staffName,
      items: choicesToItems(choices),
      reason: finalReason,
      notes,
      isFaulty: faulty || isFaultyReason(finalReason),
      paymentMethod: method,
      paymentDetails: splitDetails,
      vatRate: props.vatRate,
      formatMoney: money,
    });
    setBusy(false);
    if (result.success) props.onDone({ ...result, paymentMethod: method, paymentDetails: splitDetails });
    else setError(result.error || "Refund failed.");
  };
  const fail = (message: string) => {
    setError(message);
    return false;
  };
  const check = (): boolean => {
    setError("");
    if (!finalReason) return fail("Please select or enter a refund reason.");
    if (!choices.some((c) => c.selected)) return fail("Select at least one item to refund.");
    if (!terms.splitMatches) return fail(`Split refund must equal total. Cash+Card = ${money(terms.splitSum)}`);
    return true;
  };

  return (
    <section data-testid="tx-refund-panel">
      <h3>Process refund</h3>
      <button
        type="button"
        onClick={() =>
          setChoices((cs) => cs.map((c) => (allSelected ? { ...c, selected: false } : withQty({ ...c, selected: true }, c.maxQty))))
        }
      >
        {allSelected ? "Deselect all" : "Refund entire receipt"}
      </button>
      <ul>
        {choices.map((c) => (
          <li key={c.key}>
            <label>
              <input type="checkbox" checked={c.selected} onChange={(e) => change(c.key, (x) => ({ ...x, selected: e.target.checked }))} />
              {c.line.name ?? "Item"}
            </label>
            {props.till && <RefundLineFacts choice={c} money={money} />}
            {c.maxQty > 1 && (
              <span>
                <button
                  type="button"
                  aria-label={`Fewer ${c.line.name ?? "Item"}`}
                  onClick={() => change(c.key, (x) => withQty(x, x.qty - 1))}
                >
                  −
                </button>
                {c.qty}
                <button
                  type="button"
                  aria-label={`More ${c.line.name ?? "Item"}`}
                  onClick={() => change(c.key, (x) => withQty(x, x.qty + 1))}
                >
                  +
                </button>
              </span>
            )}
            <input
              aria-label={`Amount for ${c.line.name ?? "Item"}`}
              inputMode="decimal"
              defaultValue={choiceAmount(c).toFixed(2)}
              key={`${c.key}-${c.qty}`}
              onBlur={(e) => change(c.key, (x) => withPartialAmount(x, e.target.value.trim() === "" ? null : Number(e.target.value)))}
            />
            {c.partialAmount !== null && <small>Partial refund — stock not replenished unless full qty returned</small>}
          </li>
        ))}
      </ul>
      {terms.fields}
      {props.till ? (
        <label className="tx-choice">
          <input type="checkbox" checked={faulty} onChange={(e) => setFaulty(e.target.checked)} /> Faulty return — do NOT restock item(s)
        </label>
      ) : (
        <label>
          <input type="checkbox" checked={faulty} onChange={(e) => setFaulty(e.target.checked)} /> Faulty return
          <small>Item is faulty — do not restock. Stock audit will record as faulty return.</small>
        </label>
      )}
      <p data-testid="tx-refund-total">
        {props.till ? "Refund Total" : "Refund total"}: {money(total)}
      </p>
      <RefundActions
        error={error}
        label={busy ? "Processing..." : props.confirmLabel ? props.confirmLabel(money(total)) : "Confirm refund"}
        disabled={busy || total <= 0}
        testId="tx-confirm-refund"
        settings={props.settings as RefundPinSettings | null}
        check={check}
        submit={() => void submit()}
        onCancel={props.onCancel}
      />
    </section>
  );
}

/** A line's unit price, the units sold and those left, and what is left of its money when some came back. */
function RefundLineFacts({ choice: c, money }: { choice: RefundChoice; money: (n: number) => string }) {
  const sold = typeof c.line.qty === "number" && c.line.qty > 0 ? c.line.qty : 1;
  const unit = typeof c.line.unit_price === "number" ? c.line.unit_price : lineFullAmount(c.line) / sold;
  const lower = c.maxAmount < lineFullAmount(c.line) - 0.009;
  return (
    <small className="tx-line-facts" data-testid="tx-line-facts">
      {money(unit)} each · Sold {sold} · Qty left {c.maxQty}
      {lower ? ` · ${money(c.maxAmount)} left` : ""}
    </small>
  );
}
