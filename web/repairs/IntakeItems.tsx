// The intake form's repair work and accessories: picked from the till's item
// picker, found by the quick search or scanned with the keyboard-wedge reader,
// with their quantities, prices and totals, and the repair quote beside them.
import { useEffect, useState } from "react";
import { formatCurrency } from "../settings/formatting";
import { repairCategoryName } from "../settings/saleLines";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { NOTHING, roundMoney } from "../shared/money";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { loadLocalCatalogue, type Catalogue, type StockItem, type Tile } from "../stock/catalogue";
import { ItemPicker } from "../sale/ItemPicker";
import type { PickerCategoryConfig, PickerKind } from "../sale/itemPicker";
import { PriceKeypad } from "../sale/PriceKeypad";
import {
  ADD_ITEMS_NEEDS_STAFF,
  addRepairLine,
  cleanQuoteText,
  intakeTotals,
  quickItemSearch,
  scannedIntakeItem,
  setUnitPrice,
  stepQuantity,
  stockLine,
  tileLine,
  type PickedLine,
} from "./intakeItems";
import type { RepairItem, StaffRef } from "./repairRecord";

export interface IntakeItemsProps {
  shopId: string;
  settings: ShopSettings | null;
  staff: StaffRef;
  items: RepairItem[];
  quote: unknown;
  /** Scanning works only while the form is the page's foreground. */
  scanning: boolean;
  onItems: (items: RepairItem[]) => void;
  onQuote: (quote: number) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

const EMPTY: Catalogue = { items: [], tiles: [], links: [] };
const QUICK_SEARCH_DELAY_MS = 300;

export function IntakeItems({ shopId, settings, staff, items, quote, scanning, onItems, onQuote, show }: IntakeItemsProps) {
  const [tab, setTab] = useState<PickerKind>("repair");
  const [picker, setPicker] = useState<PickerKind | null>(null);
  const [prompt, setPrompt] = useState<{ line: PickedLine; title: string } | null>(null);
  const [catalogue, setCatalogue] = useState<Catalogue>(EMPTY);
  const [typed, setTyped] = useState("");
  const [found, setFound] = useState<StockItem[]>([]);
  const currency = String(settingValue(settings, "currency_code") || "GBP");
  const pickers = (settingValue(settings, "repair_picker_categories") as PickerCategoryConfig | null) ?? null;

  useEffect(() => {
    let alive = true;
    void loadLocalCatalogue(shopId).then(
      (c) => alive && setCatalogue(c),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [shopId, picker]);

  useEffect(() => {
    const timer = setTimeout(() => setFound(quickItemSearch(catalogue, typed)), QUICK_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [catalogue, typed]);

  // Every change of the lines: the quote follows the repair work whenever there is any.
  const change = (next: RepairItem[]) => {
    onItems(next);
    const work = intakeTotals(next, quote, currency).work;
    if (work > NOTHING) onQuote(roundMoney(work));
  };
  const add = (line: PickedLine, price?: { price: number; quantity: number; productName?: string }) => {
    const next = addRepairLine(
      items,
      price ? { ...line, price: price.price, qty: price.quantity, name: price.productName || line.name } : line,
      {
        openTab: tab,
        repairCategory: repairCategoryName(settingValue(settings, "inventory_categories") as string[] | null, catalogue.tiles),
        staff,
      },
    );
    change(next);
  };
  const needsStaff = () => {
    if (staff.id || staff.name) return false;
    show(ADD_ITEMS_NEEDS_STAFF, "error", 4000);
    return true;
  };
  const chooseItem = (item: StockItem, detail: Parameters<typeof stockLine>[1]) => {
    setPicker(null);
    const line = stockLine(item, detail);
    if (item.is_variable_price) return setPrompt({ line, title: line.name });
    add(line);
  };
  const chooseTile = (tile: Tile, detail: Parameters<typeof tileLine>[1]) => {
    setPicker(null);
    const line = tileLine(tile, detail);
    setPrompt({ line, title: line.name });
  };

  useBarcodeScanner({
    enabled: scanning && !prompt && !picker,
    onScan: (code) => {
      const outcome = scannedIntakeItem(code, catalogue, {
        scanFormat: settingValue(settings, "product_scan_format"),
        pickers,
        openTab: tab,
      });
      if (outcome.kind === "ignored") return;
      if (outcome.kind === "not-found") return show(outcome.message, "error", 3500);
      if (outcome.kind === "refused") return show(outcome.message, "error", 4000);
      if (needsStaff()) return;
      const line = stockLine(outcome.item, { itemKind: outcome.itemKind });
      if (outcome.kind === "prompt") return setPrompt({ line, title: line.name });
      add(line);
      show(`Added ${line.name}`, "info", 2000);
    },
  });

  const totals = intakeTotals(items, quote, currency);
  const money = (n: number) => formatCurrency(n, currency);
  const quoteNumber = typeof quote === "number" && Number.isFinite(quote) ? quote : 0;

  return (
    <fieldset className="intake-items">
      <legend>Repair work and accessories</legend>
      <div className="intake-row" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "repair"} onClick={() => setTab("repair")}>
          Repair work
        </button>
        <button type="button" role="tab" aria-selected={tab === "accessory"} onClick={() => setTab("accessory")}>
          Accessories
        </button>
      </div>
      <div className="intake-row">
        <button type="button" onClick={() => !needsStaff() && setPicker("repair")}>
          Add repair work / parts
        </button>
        <button type="button" onClick={() => !needsStaff() && setPicker("accessory")}>
          Add accessory
        </button>
        <input
          type="search"
          aria-label="Quick item search"
          placeholder="Quick search stock…"
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
      </div>
      {found.length > 0 && (
        <ul className="intake-hits" aria-label="Stock found">
          {found.map((i) => (
            <li key={i.id}>
              <button
                type="button"
                onClick={() => {
                  if (needsStaff()) return;
                  setTyped("");
                  chooseItem(i, { itemKind: tab });
                }}
              >
                {i.item_name} <span className="repairs-sub">{i.barcode ?? ""}</span>{" "}
                {!i.is_variable_price && money(Number(i.retail_price) || 0)}
              </button>
            </li>
          ))}
        </ul>
      )}
      {items.length > 0 && (
        <table className="intake-lines">
          <tbody>
            {items.map((item, i) => (
              <tr key={`${item.inventory_id}-${i}`}>
                <td>
                  {item.name}
                  <div className="repairs-sub">{item.item_kind === "accessory" ? "Accessory" : "Repair"}</div>
                </td>
                <td>
                  <button type="button" aria-label={`Less ${item.name}`} onClick={() => change(stepQuantity(items, i, -1))}>
                    −
                  </button>{" "}
                  {item.qty}{" "}
                  <button type="button" aria-label={`More ${item.name}`} onClick={() => change(stepQuantity(items, i, 1))}>
                    +
                  </button>
                </td>
                <td>
                  <input
                    aria-label={`Price of ${item.name}`}
                    inputMode="decimal"
                    defaultValue={String(item.price)}
                    onBlur={(e) => change(setUnitPrice(items, i, Number(cleanQuoteText(e.target.value)) || 0))}
                  />
                </td>
                <td>
                  <button type="button" aria-label={`Remove ${item.name}`} onClick={() => change(items.filter((_, n) => n !== i))}>
                    ×
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="intake-totals">
        <span>Repair work: {money(totals.work)}</span>
        {totals.accessories > 0.009 && <span>Accessories: {money(totals.accessories)}</span>}
        <span>Combined: {money(totals.combined)}</span>
      </div>
      <label className="intake-field">
        Repair quote
        <input
          inputMode="decimal"
          aria-describedby="intake-quote-hint"
          placeholder={totals.work > 0 ? money(totals.work) : "Enter repair quote…"}
          value={quoteNumber === 0 ? "" : String(quoteNumber)}
          onKeyDown={(e) => (e.key === "ArrowUp" || e.key === "ArrowDown") && e.preventDefault()}
          onWheel={(e) => (e.target as HTMLInputElement).blur()}
          onChange={(e) => {
            const cleaned = cleanQuoteText(e.target.value);
            const n = Number(cleaned);
            onQuote(cleaned === "" || !Number.isFinite(n) ? 0 : n);
          }}
        />
      </label>
      <small id="intake-quote-hint">
        Job amount only (labour / repair parts). Accessories are added below separately. Job may change later.
      </small>
      <p className="intake-customer-total">
        Customer total: <strong>{money(totals.customerTotal)}</strong>
        <br />
        <span className="repairs-sub">{totals.caption}</span>
      </p>
      <ItemPicker
        open={picker !== null}
        shopId={shopId}
        currencyCode={currency}
        itemKind={picker ?? "repair"}
        categoryConfig={pickers}
        onClose={() => setPicker(null)}
        onSelectItem={(item, detail) => chooseItem(item, detail)}
        onSelectService={(tile, detail) => chooseTile(tile, detail)}
      />
      {prompt && (
        <PriceKeypad
          title={prompt.title}
          currencyCode={currency}
          defaultPrice={prompt.line.listPrice ?? undefined}
          defaultPriceIncludesVat
          allowZeroPrice
          showProductName
          onCancel={() => setPrompt(null)}
          onConfirm={(r) => {
            const line = prompt.line;
            setPrompt(null);
            add(line, r);
          }}
        />
      )}
    </fieldset>
  );
}
