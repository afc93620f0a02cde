// "Manual refund (no receipt)": free-text lines (a service credit, an amount)
// refunded without the original sale.
import { useState } from "react";
import { settingValue } from "../settings/settingsKeys";
import { parseMoneyInput, roundMoney } from "../shared/money";
import { RefundActions } from "./RefundPinDialog";
import type { RefundPinSettings } from "./refundPin";
import type { RefundDone } from "./RefundPanel";
import { processManualRefund, type ManualRefundLine } from "./refundWrites";
import { useRefundTerms, type RefundContext, type RefundMethod } from "./useRefundTerms";

interface Line extends ManualRefundLine {
  key: string;
}

export function ManualRefundPanel(
  props: RefundContext & {
    methods: RefundMethod[];
    onCancel: () => void;
    onDone: (done: RefundDone) => void;
  },
) {
  const { money } = props;
  const [lines, setLines] = useState<Line[]>([]);
  const [name, setName] = useState("");
  const [category, setCategory] = useState("");
  const [amount, setAmount] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const categories = (settingValue<unknown[]>(props.settings, "inventory_categories") ?? [])
    .map((c) => (typeof c === "string" ? c : String((c as { name?: unknown })?.name ?? "")))
    .filter(Boolean);
  const total = roundMoney(lines.reduce((s, l) => s + Math.abs(l.unit_price) * (l.qty ?? 1), 0));
  const terms = useRefundTerms({ settings: props.settings, methods: props.methods, startMethod: "cash", total, money });

  const addLine = () => {
    const value = parseMoneyInput(amount);
    if (!name.trim() || value === null || value <= 0) return fail("Enter a description and amount for the manual line.");
    setError("");
    setLines((ls) => [
      ...ls,
      {
        key: `adhoc-${Date.now()}-${ls.length}`,
        name: name.trim(),
        qty: 1,
        unit_price: Math.abs(value),
        cost_price: 0,
        category: category || null,
        source: "manual",
      },
    ]);
    setName("");
    setAmount("");
  };
  const submit = async () => {
    setBusy(true);
    const result = await processManualRefund({
      shopId: props.shopId,
      staffId: props.staffId,
      staffName: props.staffName,
      items: lines,
      reason: terms.finalReason,
      notes: terms.notes,
      paymentMethod: terms.method,
      paymentDetails: terms.splitDetails,
      vatRate: props.vatRate,
      formatMoney: money,
    });
    setBusy(false);
    if (result.success) props.onDone({ ...result, paymentMethod: terms.method, paymentDetails: terms.splitDetails });
    else setError(result.error || "Manual refund failed.");
  };
  const fail = (message: string) => {
    setError(message);
    return false;
  };
  const check = (): boolean => {
    setError("");
    if (!terms.finalReason) return fail("Please select or enter a refund reason.");
    if (lines.length === 0) return fail("Add at least one product or service to refund.");
    if (!terms.splitMatches) return fail("Split refund must equal total.");
    return true;
  };

  return (
    <section data-testid="till-manual-refund">
      <h3>Manual refund (no receipt)</h3>
      <p>Use when the original receipt cannot be found. Link products to update stock, or add a free-text service/amount line.</p>
      <h4>Or free-text line</h4>
      <input
        aria-label="Description"
        placeholder="Description (e.g. Service credit)"
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <select aria-label="Category (optional)" value={category} onChange={(e) => setCategory(e.target.value)}>
        <option value="">No category</option>
        {categories.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
      <input aria-label="Amount" inputMode="decimal" placeholder="Amount" value={amount} onChange={(e) => setAmount(e.target.value)} />
      <button type="button" onClick={addLine}>
        Add line
      </button>
      <ul>
        {lines.map((l) => (
          <li key={l.key}>
            {l.name} <small>Manual line (no stock)</small>
            <button
              type="button"
              aria-label={`Fewer ${l.name}`}
              onClick={() => setLines((ls) => ls.map((x) => (x.key === l.key ? { ...x, qty: Math.max(1, (x.qty ?? 1) - 1) } : x)))}
            >
              −
            </button>
            {l.qty}
            <button
              type="button"
              aria-label={`More ${l.name}`}
              onClick={() => setLines((ls) => ls.map((x) => (x.key === l.key ? { ...x, qty: (x.qty ?? 1) + 1 } : x)))}
            >
              +
            </button>
            {money(l.unit_price * (l.qty ?? 1))}
            <button type="button" aria-label={`Remove ${l.name}`} onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}>
              ✕
            </button>
          </li>
        ))}
      </ul>
      <p>Refund total: {money(total)}</p>
      {terms.fields}
      <RefundActions
        error={error}
        label={busy ? "Processing..." : `Confirm Manual Refund (${money(total)})`}
        disabled={busy || lines.length === 0 || total <= 0}
        settings={props.settings as RefundPinSettings | null}
        check={check}
        submit={() => void submit()}
        onCancel={props.onCancel}
      />
    </section>
  );
}
