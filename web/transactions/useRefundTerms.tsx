// The terms every refund asks for: the reason (the shop's list or a typed one),
// notes, the method and, for a split, the cash and card parts.
import { useState } from "react";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { MoneyInput } from "../shared/MoneyInput";
import { isFaultyReason } from "../sale/refunds";
import { splitRefundParts } from "./refundSelection";

export interface RefundMethod {
  value: string;
  label: string;
}

/** What a refund panel needs to know of where it runs. */
export interface RefundContext {
  settings: ShopSettings | null;
  shopId: string;
  staffId?: string | null;
  staffName?: string | null;
  vatRate: number;
  money: (n: number) => string;
}

export interface RefundTermsStart {
  reason?: string;
  other?: string;
  notes?: string;
  method?: string;
  cash?: string;
  card?: string;
}

const OTHER = "__other";

const DIALOG_WORDS = { reason: "Refund reason", other: "Enter reason", method: "Refund payment method" };
const TILL_WORDS = { reason: "Refund Reason *", other: "Enter custom reason...", method: "Refund Method" };

export function useRefundTerms(o: {
  settings: ShopSettings | null;
  methods: RefundMethod[];
  startMethod: string;
  start?: RefundTermsStart;
  total: number;
  money: (n: number) => string;
  /** A faulty-sounding reason ticks the faulty box. */
  onFaultyReason?: () => void;
  /** The till's refund panel words its fields its own way; the transaction dialog's are the default. */
  wording?: "till" | "dialog";
}) {
  const words = o.wording === "till" ? TILL_WORDS : DIALOG_WORDS;
  const start = o.start ?? {};
  const reasons = (settingValue<string[]>(o.settings, "return_reasons") ?? []).filter((r) => typeof r === "string");
  const [reason, setReason] = useState(start.reason ?? "");
  const [other, setOther] = useState(start.other ?? "");
  const [notes, setNotes] = useState(start.notes ?? "");
  const first = start.method ?? o.startMethod;
  const [method, setMethod] = useState(o.methods.some((m) => m.value === first) ? first : (o.methods[0]?.value ?? "cash"));
  const [cashPart, setCashPart] = useState(start.cash ?? "");
  const [cardPart, setCardPart] = useState(start.card ?? "");
  const finalReason = reason === OTHER ? other.trim() : reason;
  const split = method === "mixed" ? splitRefundParts(cashPart, cardPart, o.total) : null;
  const splitDetails = split ? { cash_amount: split.cash, card_amount: split.card } : null;
  const splitSum = split ? split.sum : 0;
  const splitMatches = !split || split.matches;

  const fields = (
    <>
      <label>
        {words.reason}
        <select
          value={reason}
          onChange={(e) => {
            setReason(e.target.value);
            if (isFaultyReason(e.target.value)) o.onFaultyReason?.();
          }}
        >
          <option value="">—</option>
          {reasons.map((r) => (
            <option key={r} value={r}>
              {r}
            </option>
          ))}
          <option value={OTHER}>Other...</option>
        </select>
      </label>
      {reason === OTHER && <input placeholder={words.other} value={other} onChange={(e) => setOther(e.target.value)} />}
      <label>
        Notes (optional)
        <textarea
          placeholder="Add any extra detail for this refund (stored on the transaction)…"
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
      </label>
      <label>
        {words.method}
        <select value={method} onChange={(e) => setMethod(e.target.value)}>
          {o.methods.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
      </label>
      {method === "mixed" && (
        <>
          <label>
            Cash Refund <MoneyInput text={cashPart} onText={setCashPart} testId="refund-cash-part" />
          </label>
          <label>
            Card Refund <MoneyInput text={cardPart} onText={setCardPart} testId="refund-card-part" />
          </label>
          <small>
            Total: {o.money(splitSum)} / {o.money(o.total)}
          </small>
        </>
      )}
    </>
  );
  return { reason, other, notes, method, cashPart, cardPart, finalReason, splitDetails, splitSum, splitMatches, fields };
}
