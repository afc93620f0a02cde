// The inventory page's CSV export and import. The export writes the list as
// shown; the import reads a supplier's list or our own export back. Rows are
// matched by id against the shop's local items, a barcode already used
// by another item (or by an earlier row of the file) is refused with the row
// named, and every row ends either on the back-end and stored here as synced,
// or stored here with its queue entry: never pending with nothing queued. A
// large import reports its progress and can be cancelled between batches of
// rows, each batch written whole.
import { isUnanswered, type BackendError } from "../data/backendErrors";
import {
  columnsFor,
  generateUuid,
  isOnline,
  nowIso,
  repositories,
  SLOW_NETWORK_TIMEOUT_MS,
  withNetworkTimeout,
  writeTogether,
  type NewRow,
  type Tables,
  type Writes,
} from "../data/storage";
import { readCsvTable, writeCsv } from "../shared/csv";
import { isWholePence, MAX_UNIT_PRICE } from "../shared/money";
import type { TextFileEncoding } from "../shared/textFile";
import { overLongCell, TEXT_LIMITS } from "../shared/textLimits";
import { normalizeCategory } from "../settings/categories";
import type { StockItem } from "../stock/catalogue";
import { moveLevel } from "../stock/stockBatches";
import { fail, ok, type Result } from "../shared/result";
import { metadataOf } from "./reorder";

/** The file's columns, in the order our export writes them and a supplier's list is read by. */
export const EXPORT_COLUMNS = [
  "id",
  "barcode",
  "item_name",
  "category",
  "condition",
  "cost_price",
  "retail_price",
  "stock_level",
  "low_stock_threshold",
  "supplier_name",
  "supplier_sku",
  "description",
  "tax_included",
  "is_variable_price",
] as const satisfies readonly (keyof Tables<"inventory">)[];

export function exportInventoryCsv(items: readonly StockItem[], today = new Date()): { text: string; filename: string; message: string } {
  const rows = items.map((i) => [
    i.id,
    i.barcode ?? "",
    i.item_name,
    i.category ?? "",
    i.condition ?? "",
    Number(i.cost_price) || 0,
    Number(i.retail_price) || 0,
    Number(i.stock_level) || 0,
    Number(i.low_stock_threshold ?? 0) || 0,
    i.supplier_name ?? "",
    String(i.supplier_sku ?? ""),
    i.description ?? "",
    i.tax_included !== false,
    i.is_variable_price === true,
  ]);
  const date = today.toISOString().slice(0, 10);
  return {
    text: writeCsv(EXPORT_COLUMNS, rows),
    filename: `inventory-export-${date}.csv`,
    message: `Exported ${items.length} items to CSV.`,
  };
}

export type ImportRowStatus = "created" | "updated" | "queued" | "refused";

export interface ImportRowReport {
  /** The record's row in a spreadsheet: the header is row 1. */
  row: number;
  status: ImportRowStatus;
  message: string;
}

export interface ImportOutcome {
  created: number;
  updated: number;
  errors: number;
  cancelled: boolean;
  report: ImportRowReport[];
  message: string;
  /** The items this import wrote, for a list to read again instead of the whole store. */
  changedIds: string[];
}

export interface ImportOptions {
  /** The shop's categories in order; an empty or missing category becomes the first. */
  categories?: readonly string[];
  onProgress?: (done: number, total: number) => void;
  signal?: AbortSignal;
  /** Rows sent to the back-end in one request. */
  chunkSize?: number;
  /** Rows stored here in one local transaction while the back-end is out of reach. */
  localChunkSize?: number;
  /** The encoding the file was read in; the message names one a spreadsheet may not have meant. */
  encoding?: TextFileEncoding;
}

const nullIfEmpty = (s: string | undefined) => (s ?? "").trim() || null;

/**
 * A number cell as spreadsheets write them: a leading currency sign and
 * thousands separators are taken off; a blank cell is the fallback. A value
 * below zero, a formula, or text that is no number refuses the row, so that
 * nothing is stored as a price or a level it was not; so does a price with a
 * fraction of a penny or above the bound for one unit.
 */
function readNumberCell(raw: string | undefined, fallback: number, kind: "whole" | "money"): Result<number> {
  const whole = kind === "whole";
  const text = (raw ?? "").trim();
  if (text === "") return ok(fallback);
  if (text.startsWith("=")) return fail("is a formula: save the sheet with its values and import again");
  let t = text.replace(/\s+/g, "");
  const negative = /^[-−]/.test(t);
  t = t.replace(/^[-−]/, "").replace(/^[£$€]/, "");
  if (/^\d{1,3}(,\d{3})+(\.\d+)?$/.test(t)) t = t.replace(/,/g, "");
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(t)) return fail(whole ? "is not a whole number" : "is not a number (write it as 12.50)");
  if (negative && Number(t) !== 0) return fail("cannot be below zero");
  const value = Number(t);
  if (whole && !Number.isInteger(value)) return fail("is not a whole number");
  if (!whole && !isWholePence(value)) return fail("has a fraction of a penny: write it in whole pence, as 0.01");
  if (!whole && value > MAX_UNIT_PRICE)
    return fail(`is over £${MAX_UNIT_PRICE.toLocaleString("en-GB")} for one unit: check the cell and import the row again`);
  return ok(value);
}

const NUMBER_CELLS = [
  ["cost_price", 0, "money"],
  ["retail_price", 0, "money"],
  ["stock_level", 0, "whole"],
  ["low_stock_threshold", 5, "whole"],
] as const;

/** A cell as a refusal quotes it: its start only, when it is long. */
function shownCell(raw: string | undefined): string {
  const text = (raw ?? "").trim();
  return text.length > 24 ? `${text.slice(0, 24)}…` : text;
}

/** The row's number cells, or the first cell's reason to refuse the row. */
function readNumberCells(record: Record<string, string>): Result<Record<string, number>> {
  const values: Record<string, number> = {};
  for (const [column, fallback, kind] of NUMBER_CELLS) {
    const read = readNumberCell(record[column], fallback, kind);
    if (!read.ok) return fail(`${column} “${shownCell(record[column])}” ${read.error}`);
    values[column] = read.value;
  }
  return ok(values);
}

interface Planned {
  row: number;
  existing: StockItem | null;
  /** The columns written, without the stock level of an existing item (that moves by a delta). */
  columns: Record<string, unknown> & { id: string; shop_id: string };
  stockLevel: number;
}

function plan(
  record: Record<string, string>,
  numbers: Record<string, number>,
  header: readonly string[],
  shopId: string,
  categories: readonly string[],
  existing: StockItem | null,
  row: number,
): Planned {
  const category = normalizeCategory(record.category ?? "") || categories[0] || "Accessories";
  const metadata = { ...(existing ? metadataOf(existing) : {}), cost_price_includes_vat: true, retail_price_includes_vat: true };
  const stockLevel = numbers.stock_level;
  const columns: Planned["columns"] = {
    id: existing?.id ?? generateUuid(),
    shop_id: shopId,
    item_name: record.item_name.trim(),
    barcode: record.barcode.trim(),
    category,
    condition: nullIfEmpty(record.condition),
    cost_price: numbers.cost_price,
    retail_price: numbers.retail_price,
    low_stock_threshold: numbers.low_stock_threshold,
    supplier_name: nullIfEmpty(record.supplier_name),
    supplier_sku: nullIfEmpty(record.supplier_sku),
    description: nullIfEmpty(record.description),
    tax_included: header.includes("tax_included") ? (record.tax_included ?? "").trim().toLowerCase() === "true" : true,
    is_variable_price: (record.is_variable_price ?? "").trim().toLowerCase() === "true",
    custom_metadata: metadata,
    updated_at: nowIso(),
  };
  if (!existing) columns.stock_level = stockLevel;
  return { row, existing, columns, stockLevel };
}

/** Stores a known item's row here with its queued update, and its level moved by a delta. */
async function queueKnownRow(w: Writes, p: Planned & { existing: StockItem }): Promise<void> {
  await w.update("inventory", p.columns.id, p.columns, { base: p.existing });
  const current = await w.get("inventory", p.columns.id);
  const delta = p.stockLevel - (Number(current?.stock_level) || 0);
  if (delta !== 0) await moveLevel(w, String(p.columns.shop_id), p.columns.id, p.stockLevel, delta);
}

/** Stores what the back-end answered as synced, then moves known items' levels to the file's by a delta. */
async function storeAnswered(w: Writes, answered: Record<string, unknown>[], planned: Planned[]): Promise<void> {
  await w.storeSynced("inventory", answered);
  for (const p of planned) {
    if (!p.existing) continue;
    const back = answered.find((r) => r.id === p.columns.id);
    const delta = p.stockLevel - (Number(back?.stock_level) || 0);
    if (delta !== 0) await moveLevel(w, String(p.columns.shop_id), p.columns.id, p.stockLevel, delta);
  }
}

type Sent = { rows: Record<string, unknown>[] } | { error: BackendError } | { unanswered: true };

async function send(planned: Planned[]): Promise<Sent> {
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.inventory
        .remote()
        .upsert(
          planned.map((p) => columnsFor("inventory", p.columns)),
          { onConflict: "id" },
        )
        .select(),
      SLOW_NETWORK_TIMEOUT_MS * 4,
    );
    if (error) return isUnanswered(error) ? { unanswered: true } : { error };
    return { rows: (data ?? []) as Record<string, unknown>[] };
  } catch {
    return { unanswered: true };
  }
}

const doneText = (p: Planned) => (p.existing ? "updated" : "created");

/**
 * The shop's items the file's rows may name, looked up by index: those with
 * the file's ids, and those holding its barcodes (in any letter case), with
 * each barcode's owner. The rest of the stock is never read.
 */
async function knownItemsOf(
  shopId: string,
  records: readonly Record<string, string>[],
): Promise<{ byId: Map<string, StockItem>; barcodeOwner: Map<string, { id: string; name: string }> }> {
  const ids = new Set<string>();
  const barcodes = new Set<string>();
  for (const r of records) {
    const id = (r.id ?? "").trim();
    const barcode = (r.barcode ?? "").trim();
    // An over-long cell refuses its row: it is never looked up.
    if (id && id.length <= 64) ids.add(id);
    if (barcode && barcode.length <= TEXT_LIMITS.inventory.barcode) barcodes.add(barcode);
  }
  const [named, holding] = await Promise.all([
    repositories.inventory.getMany([...ids]),
    repositories.inventory.whereAnyOfIgnoreCase("barcode", [...barcodes]),
  ]);
  const ofShop = (rows: readonly unknown[]) => (rows as StockItem[]).filter((i) => i.shop_id === shopId);
  const byId = new Map(ofShop(named).map((i) => [i.id, i]));
  const barcodeOwner = new Map<string, { id: string; name: string }>();
  for (const i of ofShop(holding)) if (i.barcode) barcodeOwner.set(String(i.barcode).trim().toLowerCase(), { id: i.id, name: i.item_name });
  return { byId, barcodeOwner };
}

/**
 * Imports a CSV file. A file that cannot be read as an inventory list is refused with nothing written;
 * otherwise the outcome counts and reports each row (also when the import stopped half way).
 */
export async function importInventoryCsv(shopId: string, text: string, options: ImportOptions = {}): Promise<Result<ImportOutcome>> {
  const outcome: ImportOutcome = { created: 0, updated: 0, errors: 0, cancelled: false, report: [], message: "", changedIds: [] };
  const finish = (message: string) => ok({ ...outcome, message });
  const table = readCsvTable(text);
  if (!table) return fail("CSV file is empty or invalid.");
  if (!table.header.includes("item_name")) return fail("CSV must have an item_name column.");

  const { byId, barcodeOwner } = await knownItemsOf(shopId, table.rows);

  const planned: Planned[] = [];
  table.rows.forEach((record, index) => {
    const row = index + 2;
    const refuse = (why: string) => {
      outcome.errors++;
      outcome.report.push({ row, status: "refused", message: `Row ${row}: ${why}.` });
    };
    if (!(record.item_name ?? "").trim()) return refuse("no item name");
    const tooLong = overLongCell("inventory", record);
    if (tooLong) return refuse(tooLong);
    const barcode = (record.barcode ?? "").trim();
    if (!barcode) return refuse("no barcode");
    const existing = byId.get((record.id ?? "").trim()) ?? null;
    const owner = barcodeOwner.get(barcode.toLowerCase());
    if (owner && owner.id !== existing?.id) return refuse(`barcode ${barcode} is already used by “${owner.name}”`);
    const numbers = readNumberCells(record);
    if (!numbers.ok) return refuse(numbers.error);
    const p = plan(record, numbers.value, table.header, shopId, options.categories ?? [], existing, row);
    barcodeOwner.set(barcode.toLowerCase(), { id: p.columns.id, name: String(p.columns.item_name) });
    planned.push(p);
  });

  const count = (p: Planned, status: ImportRowStatus, message: string) => {
    if (p.existing) outcome.updated++;
    else outcome.created++;
    outcome.report.push({ row: p.row, status, message });
    outcome.changedIds.push(p.columns.id);
  };
  const queueAll = async (list: Planned[], why: string) => {
    const written = await writeTogether(["inventory"], async (w) => {
      // New items go in together; known ones one by one, each with its level delta.
      const fresh = list.filter((p) => !p.existing);
      await w.insertMany(
        "inventory",
        fresh.map((p) => ({ ...p.columns, created_at: nowIso() }) as NewRow<"inventory">),
      );
      for (const p of list) if (p.existing) await queueKnownRow(w, p as Planned & { existing: StockItem });
    });
    if (!written.ok) throw new Error(written.error);
    for (const p of list) count(p, "queued", `Row ${p.row}: ${why}`);
  };

  const size = Math.max(1, options.chunkSize ?? 250);
  // Rows only stored here (the back-end out of reach) go in larger local transactions: each one
  // costs a commit, and there is no request to keep small.
  const localSize = Math.max(size, options.localChunkSize ?? 500);
  let reachable = isOnline();
  let done = 0;
  // Items with changes of this device still waiting go behind them in the queue, never around them.
  const isWaiting = (p: Planned) => !!p.existing && (p.existing as { _syncStatus?: string })._syncStatus === "pending";
  const batchAt = (start: number) => planned.slice(start, start + (reachable ? size : localSize));
  // The next batch's request, sent while this one is stored here. A batch already sent is always
  // finished, even when the import is cancelled meanwhile: its rows are on the back-end.
  let ahead: { start: number; sent: Promise<Sent> } | null = null;
  options.onProgress?.(0, planned.length);
  try {
    while (done < planned.length) {
      const sentAhead = ahead?.start === done ? ahead.sent : null;
      ahead = null;
      if (options.signal?.aborted && !sentAhead) {
        outcome.cancelled = true;
        break;
      }
      const chunk = batchAt(done);
      const waiting = chunk.filter(isWaiting);
      const direct = chunk.filter((p) => !isWaiting(p));
      if (waiting.length) await queueAll(waiting, "saved on this device behind its earlier changes; it will sync.");
      let rest = direct;
      if (reachable && rest.length) {
        const sent = await (sentAhead ?? send(rest));
        if ("rows" in sent) {
          const next = done + chunk.length;
          const nextDirect = next < planned.length && !options.signal?.aborted ? batchAt(next).filter((p) => !isWaiting(p)) : [];
          if (nextDirect.length) ahead = { start: next, sent: send(nextDirect) };
          const stored = await writeTogether(["inventory"], (w) => storeAnswered(w, sent.rows, rest));
          if (!stored.ok) throw new Error(stored.error);
          for (const p of rest) count(p, p.existing ? "updated" : "created", `Row ${p.row}: ${doneText(p)}.`);
          rest = [];
        } else if ("unanswered" in sent) {
          reachable = false;
        } else {
          // One refused row fails its whole request: each row goes alone, so the report names it.
          const alone: Planned[] = [];
          for (const p of rest) {
            const one = await send([p]);
            if ("rows" in one) {
              const stored = await writeTogether(["inventory"], (w) => storeAnswered(w, one.rows, [p]));
              if (!stored.ok) throw new Error(stored.error);
              count(p, p.existing ? "updated" : "created", `Row ${p.row}: ${doneText(p)}.`);
            } else {
              alone.push(p);
              if ("error" in one) console.warn("Import row failed:", one.error.message);
            }
          }
          if (alone.length) await queueAll(alone, "the server refused it for now; saved on this device and queued to sync.");
          rest = [];
        }
      }
      if (rest.length) await queueAll(rest, "saved on this device; it will sync when you are back online.");
      done += chunk.length;
      options.onProgress?.(done, planned.length);
    }
  } catch (error) {
    console.warn("Import row failed:", error);
    return finish(`Import failed: ${error instanceof Error ? error.message : String(error)}`);
  }
  const errors = outcome.errors ? `, ${outcome.errors} errors` : "";
  const head = outcome.cancelled ? `Import cancelled after ${done} of ${planned.length} rows` : "Import complete";
  const read = options.encoding === "Windows-1252" ? " The file was read as Windows-1252 text." : "";
  return finish(`${head}: ${outcome.created} created, ${outcome.updated} updated${errors}.${read}`);
}
