// Correcting a recorded sale: its payment method, and the staff member it is booked to.
import { useState } from "react";
import { REFUND_SPLIT_TOLERANCE, withinTolerance } from "../shared/money";
import { splitLinesFromDetails, sumSplitLines, type SplitLine } from "../sale/basket";
import { SplitEditor } from "../sale/SplitEditor";
import { type StoredTransaction } from "./transactionLoading";

export interface StaffChoice {
  id: string;
  name: string;
  role?: string | null;
}

const CORRECTION_METHODS = [
  ["card", "Card"],
  ["cash", "Cash"],
  ["mixed", "Split"],
  ["transfer", "Bank"],
  ["invoice", "Invoice"],
] as const;

export function PaymentCorrection(props: {
  tx: StoredTransaction;
  money: (n: number) => string;
  onCancel: () => void;
  onSave: (method: string, parts: SplitLine[]) => Promise<void>;
}) {
  const [method, setMethod] = useState(String(props.tx.payment_method ?? "card"));
  const total = Math.abs(Number(props.tx.total_amount) || 0);
  // The split as the sale stored it, else cash for the whole total to share out.
  const [parts, setParts] = useState<SplitLine[]>(() => splitLinesFromDetails(props.tx.payment_details, total));
  const [partsOk, setPartsOk] = useState(true);
  return (
    <section data-testid="tx-payment-correction">
      <h3>Correct payment method</h3>
      <p>Use when the till was keyed wrong. Updates the sale record and Stats payment totals.</p>
      <select aria-label="Payment method" value={method} onChange={(e) => setMethod(e.target.value)}>
        {CORRECTION_METHODS.map(([id, label]) => (
          <option key={id} value={id}>
            {label}
          </option>
        ))}
      </select>
      {method === "mixed" && (
        <SplitEditor
          lines={parts}
          due={total}
          money={props.money}
          onChange={setParts}
          valid={withinTolerance(sumSplitLines(parts), total, REFUND_SPLIT_TOLERANCE)}
          onTextOk={setPartsOk}
        />
      )}
      <SaveOrCancel
        label="Save payment method"
        disabled={method === "mixed" && !partsOk}
        save={() => props.onSave(method, parts)}
        onCancel={props.onCancel}
      />
    </section>
  );
}

export function StaffCorrection(props: {
  staff: StaffChoice[];
  current: string | null;
  onCancel: () => void;
  onSave: (member: StaffChoice | undefined) => Promise<void>;
}) {
  const sorted = [...props.staff].sort((a, b) => a.name.localeCompare(b.name));
  const [chosen, setChosen] = useState(props.current ?? "");
  return (
    <section data-testid="tx-staff-correction">
      <h3>Correct staff attribution</h3>
      <p>Use when the wrong staff member was logged in at checkout. Updates this sale and staff stats.</p>
      <label>
        Credited staff member
        <select value={chosen} onChange={(e) => setChosen(e.target.value)}>
          <option value="">—</option>
          {sorted.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
              {s.role ? ` (${s.role})` : ""}
            </option>
          ))}
        </select>
      </label>
      <SaveOrCancel
        label="Save staff attribution"
        save={() => props.onSave(sorted.find((s) => s.id === chosen))}
        onCancel={props.onCancel}
      />
    </section>
  );
}

/** A correction's save button, disabled while the save runs, and its cancel button. */
function SaveOrCancel(props: { label: string; save: () => Promise<void>; onCancel: () => void; disabled?: boolean }) {
  const [busy, setBusy] = useState(false);
  return (
    <>
      <button
        type="button"
        className="till-primary"
        disabled={busy || props.disabled}
        onClick={() => {
          setBusy(true);
          void props.save().finally(() => setBusy(false));
        }}
      >
        {props.label}
      </button>
      <button type="button" onClick={props.onCancel}>
        Cancel
      </button>
    </>
  );
}
