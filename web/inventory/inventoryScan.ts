// What a scanned code does on the inventory page: open the item it names,
// write it into the open form's barcode, or say that no item has it. The
// page draws the answer; this decides it.
import { shouldIgnoreScan, type ScanFormat, type StockItem } from "../stock/catalogue";
import { findItemByScannedCode } from "./inventoryList";

export type ScanAnswer =
  | { kind: "ignore" }
  /** Open this item; the search box shows `search` (its stored barcode). */
  | { kind: "open"; item: StockItem; search: string; message: string }
  /** The code goes into the barcode field of the form that is open. */
  | { kind: "capture"; code: string; message: string }
  /** No item has the code; `closeForm` when the open form was another item's. */
  | { kind: "unknown"; code: string; closeForm: boolean };

export interface ScanSituation {
  scanFormat: ScanFormat;
  /** The product editor for a new item (from "Add to inventory") is open: it reads scans itself. */
  productEditorOpen: boolean;
  /** The item form: null when closed, `editing` null while adding a new item. */
  form: { editing: StockItem | null } | null;
  /** The rows as listed, then every local item of the shop. */
  listed: readonly StockItem[];
  all: readonly StockItem[];
  /** The back-end's item with exactly this barcode (stored here), when online. */
  findOnServer: (code: string) => Promise<StockItem | null>;
}

const opened = (item: StockItem, code: string): ScanAnswer => ({
  kind: "open",
  item,
  search: item.barcode && item.barcode !== code ? item.barcode : code,
  message: `Opened ${item.item_name}`,
});

export async function handleInventoryScan(raw: string, s: ScanSituation): Promise<ScanAnswer> {
  const code = raw.trim();
  if (!code || shouldIgnoreScan(code, s.scanFormat) || s.productEditorOpen) return { kind: "ignore" };
  const local = findItemByScannedCode(s.listed, code) ?? findItemByScannedCode(s.all, code);

  if (s.form) {
    const own = s.form.editing;
    if (local && local.id !== own?.id) return opened(local, code);
    if (own && local?.id === own.id) return { kind: "capture", code, message: `Barcode captured: ${code}` };
    // A form for a new item keeps what was typed into it: an unknown code becomes its barcode.
    if (!own) return { kind: "capture", code, message: `Barcode captured: ${code}` };
  }
  if (local) return opened(local, code);
  const remote = await s.findOnServer(code);
  if (remote && remote.id !== s.form?.editing?.id) return opened(remote, code);
  return { kind: "unknown", code, closeForm: !!s.form };
}
