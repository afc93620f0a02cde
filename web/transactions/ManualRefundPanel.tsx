// "Manual refund (no receipt)": linked products and services (with the stock
// handling chosen for them) and free-text lines, refunded without the original sale.
import { useEffect, useState } from "react";
import { settingValue } from "../settings/settingsKeys";
import { loadLocalCatalogue, type StockItem } from "../stock/catalogue";
import { ItemPicker } from "../sale/ItemPicker";
import { PriceKeypad } from "../sale/PriceKeypad";
import type { KeypadResult } from "../shared/priceKeypad";
import "./transactions.css";
import { readMoneyText, roundMoney } from "../shared/money";
import { MoneyInput } from "../shared/MoneyInput";
import { RefundActions } from "./RefundPinDialog";
import type { RefundPinSettings } from "./refundPin";
import type { RefundDone } from "./RefundPanel";
import { processManualRefund, type ManualRefundLine } from "./refundWrites";
import { useRefundTerms, type RefundContext, type RefundMethod } from "./useRefundTerms";

interface Line extends ManualRefundLine {
  key: string;
}

type Disposition = "restock" | "faulty" | "supplier";

const DISPOSITIONS: { value: Disposition; label: string; hint: string }[] = [
  { value: "restock", label: "Replenish stock", hint: "Return to sellable inventory" },
  { value: "faulty", label: "Faulty — no restock", hint: "Audit only; stock unchanged" },
  { value: "supplier", label: "Return to supplier", hint: "Do not restock; mark for supplier return" },
];

/** A catalogue entry chosen to link, waiting for its price on the keypad. */
interface Linking {
  item: StockItem | null;
  name: string;
  price: number;
  category: string | null;
  source: string;
}

export function ManualRefundPanel(
  props: RefundContext & {
    methods: RefundMethod[];
    onCancel: () => void;
    onDone: (done: RefundDone) => void;
    /** The last code scanned in the refund panel: a product's barcode links that product. */
    scan?: { code: string; at: number } | null;
    /** Whether the picker or the keypad is open (the panel's own scanning waits meanwhile). */
    onPickingChange?: (picking: boolean) => void;
  },
) {
  const { money } = props;
  const [disposition, setDisposition] = useState<Disposition>("restock");
  const [picking, setPicking] = useState(false);
  const [linking, setLinking] = useState<Linking | null>(null);
  const onPickingChange = props.onPickingChange;
  useEffect(() => onPickingChange?.(picking || !!linking), [picking, linking, onPickingChange]);
  const currencyCode = String(settingValue(props.settings, "currency_code") || "GBP");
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
  const terms = useRefundTerms({ settings: props.settings, methods: props.methods, startMethod: "cash", total, money, wording: "till" });

  const addLine = () => {
    const read = readMoneyText(amount);
    const value = read.ok ? read.value : null;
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
  const link = (chosen: Linking, keyed: KeypadResult) => {
    setLinking(null);
    setError("");
    setLines((ls) => [
      ...ls,
      {
        key: `inv-${Date.now()}-${ls.length}`,
        inventoryId: chosen.item?.id ?? null,
        name: keyed.productName || chosen.name,
        qty: keyed.quantity,
        unit_price: Math.abs(keyed.price),
        cost_price: chosen.item?.cost_price ?? 0,
        barcode: chosen.item?.barcode ?? null,
        category: chosen.category,
        source: chosen.source,
        stock_disposition: disposition,
      },
    ]);
  };
  // A product's barcode scanned here links that product, priced on the keypad.
  const scan = props.scan;
  const shopId = props.shopId;
  useEffect(() => {
    if (!scan) return;
    let live = true;
    void loadLocalCatalogue(shopId).then((cat) => {
      if (!live) return;
      const wanted = scan.code.trim().toLowerCase();
      const item = cat.items.find((i) => (i.barcode ?? "").toLowerCase() === wanted);
      if (!item) return setError(`Product not found: ${scan.code}`);
      setLinking({
        item,
        name: item.item_name,
        price: Number(item.retail_price) || 0,
        category: item.category ?? null,
        source: "inventory",
      });
    });
    return () => {
      live = false;
    };
  }, [scan, shopId]);

  const submit = async () => {
    setBusy(true);
    const result = await processManualRefund({
      shopId: props.shopId,
      staffId: props.staffId,
      staffName: props.staffName,
      items: lines,
      reason: terms.finalReason,
      stockDisposition: disposition,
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
      <fieldset>
        {DISPOSITIONS.map((d) => (
          <label key={d.value} className="tx-choice">
            <input
              type="radio"
              name="manual-refund-disposition"
              checked={disposition === d.value}
              onChange={() => {
                setDisposition(d.value);
                // The choice applies to every linked line.
                setLines((ls) => ls.map((l) => (l.inventoryId ? { ...l, stock_disposition: d.value } : l)));
              }}
            />
            {d.label} <small>{d.hint}</small>
          </label>
        ))}
      </fieldset>
      <button type="button" data-testid="till-manual-link" onClick={() => setPicking(true)}>
        Link product / service
      </button>
      <ItemPicker
        open={picking}
        shopId={props.shopId}
        currencyCode={currencyCode}
        itemKind="accessory"
        bypassCategoryFilter
        onClose={() => setPicking(false)}
        onSelectItem={(item, detail) => {
          setPicking(false);
          setLinking({ item, name: detail.displayName, price: detail.listPrice, category: detail.category, source: "inventory" });
        }}
        onSelectService={(tile, detail) => {
          setPicking(false);
          setLinking({
            item: null,
            name: detail.displayName,
            price: Number(tile.price) || 0,
            category: detail.category,
            source: "service",
          });
        }}
      />
      {linking && (
        <PriceKeypad
          title={linking.name}
          currencyCode={currencyCode}
          defaultPrice={linking.price}
          defaultPriceIncludesVat
          allowZeroPrice
          onCancel={() => setLinking(null)}
          onConfirm={(keyed) => link(linking, keyed)}
        />
      )}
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
      <MoneyInput ariaLabel="Amount" placeholder="Amount" text={amount} onText={setAmount} testId="manual-refund-amount" />
      <button type="button" onClick={addLine}>
        Add line
      </button>
      <ul>
        {lines.map((l) => (
          <li key={l.key}>
            {l.name}{" "}
            <small>
              {l.inventoryId
                ? `Linked · ${DISPOSITIONS.find((d) => d.value === (l.stock_disposition ?? disposition))?.label ?? ""}`
                : "Manual line (no stock)"}
            </small>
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
