// The product form of the till's editor as plain data: its defaults, the input
// filters, the row it saves, and the duplicate-name check.
import { normalizeCategoryOrDefault, normalizeCategoryList } from "../../settings/categories";
import { SETTINGS_PAGE_DEFAULT_CATEGORIES } from "../../settings/settingsKeys";
import { moneyTextValue, roundMoney } from "../../shared/money";
import { indexTiles, isStockUntracked, parseStockInput, type StockItem, type Tile } from "../catalogue";

const DEFAULT_CONDITIONS = ["New", "Refurbished", "Used", "Open Box"];

export type CommissionType = "fixed" | "percent";

export interface ProductFormState {
  name: string;
  barcode: string;
  category: string;
  condition: string;
  costPrice: string;
  retailPrice: string;
  isVariablePrice: boolean;
  stock: string;
  lowStock: string;
  supplierName: string;
  supplierSku: string;
  description: string;
  costIncludesVat: boolean;
  retailIncludesVat: boolean;
  commissionable: boolean;
  commissionType: CommissionType;
  commissionRate: string;
  commissionFixed: string;
  imageUrl: string;
  /** Folders the item's tiles go in; null is the top level. */
  placement: (string | null)[];
}

/** The folder a new entry starts in: the open folder, or the parent of an open item tile. */
export function currentPlacement(currentFolderId: string | null, tiles: Tile[]): string | null {
  if (!currentFolderId) return null;
  const open = tiles.find((t) => t.id === currentFolderId);
  if (open && open.type === "item") return open.parent_id ?? null;
  return currentFolderId;
}

export function newProductForm(initialBarcode: string | undefined, placement: string | null): ProductFormState {
  return {
    name: "",
    barcode: (initialBarcode ?? "").trim(),
    category: "",
    condition: "",
    costPrice: "",
    retailPrice: "",
    isVariablePrice: false,
    stock: "",
    lowStock: "5",
    supplierName: "",
    supplierSku: "",
    description: "",
    costIncludesVat: true,
    retailIncludesVat: true,
    commissionable: false,
    commissionType: "fixed",
    commissionRate: "",
    commissionFixed: "",
    imageUrl: "",
    placement: [placement],
  };
}

/** Stock and threshold fields: digits only. */
export function digitsFilter(text: string): string {
  return text.replace(/\D/g, "");
}

export function vatLabel(includesVat: boolean): string {
  return includesVat ? "(incl. VAT)" : "(excl. VAT)";
}

function moneyText(n: unknown): string {
  const v = Number(n);
  return Number.isFinite(v) && v !== 0 ? String(v) : "";
}

function metadataOf(item: Pick<StockItem, "custom_metadata">): Record<string, unknown> {
  const m = item.custom_metadata;
  return m && typeof m === "object" && !Array.isArray(m) ? m : {};
}

/** The form filled from a stock item: blank stock for an untracked item, the category as it was typed. */
export function formFromItem(item: StockItem, placement: (string | null)[]): ProductFormState {
  const meta = metadataOf(item);
  const commissionable = item.commissionable === true;
  const type: CommissionType = item.commission_type === "percent" ? "percent" : "fixed";
  return {
    name: String(item.item_name ?? ""),
    barcode: String(item.barcode ?? ""),
    category: typeof meta.display_category === "string" && meta.display_category ? meta.display_category : String(item.category ?? ""),
    condition: String(item.condition ?? ""),
    costPrice: moneyText(item.cost_price),
    retailPrice: moneyText(item.retail_price),
    isVariablePrice: item.is_variable_price === true,
    stock: isStockUntracked(item) ? "" : String(Math.max(0, Number(item.stock_level) || 0)),
    lowStock: String(item.low_stock_threshold ?? 5),
    supplierName: String(item.supplier_name ?? ""),
    supplierSku: String(item.supplier_sku ?? ""),
    description: String(item.description ?? ""),
    costIncludesVat: meta.cost_price_includes_vat !== false,
    retailIncludesVat: meta.retail_price_includes_vat !== false,
    commissionable,
    commissionType: commissionable ? type : "fixed",
    commissionRate: moneyText(item.commission_rate),
    commissionFixed: moneyText(item.commission_fixed_amount),
    imageUrl: String(item.image_url ?? ""),
    placement,
  };
}

/** Copies an existing stock item's fields into the form, keeping its placement. */
export function copyItemIntoForm(form: ProductFormState, item: StockItem): ProductFormState {
  return { ...formFromItem(item, form.placement), placement: form.placement };
}

/** Local items whose name or barcode contains the text, the first ten. */
export function searchExistingItems(items: StockItem[], query: string): StockItem[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return items
    .filter(
      (i) =>
        String(i.item_name ?? "")
          .toLowerCase()
          .includes(q) ||
        String(i.barcode ?? "")
          .toLowerCase()
          .includes(q),
    )
    .slice(0, 10);
}

/** The shop's categories, or the built-in list when it has none; Accessories spellings collapse to one. */
export function categoryOptions(list: string[] | null | undefined): string[] {
  const normal = normalizeCategoryList(list ?? []).filter(Boolean);
  return [...new Set(normal.length ? normal : SETTINGS_PAGE_DEFAULT_CATEGORIES)];
}

export function conditionOptions(list: string[] | null | undefined): string[] {
  const clean = (list ?? []).map((c) => String(c ?? "").trim()).filter(Boolean);
  return [...new Set(clean.length ? clean : DEFAULT_CONDITIONS)];
}

const money = (text: string) => moneyTextValue(text);

/** The inventory columns the form saves. Existing metadata keys are kept, the legacy flag is dropped. */
export function buildInventoryRow(
  form: ProductFormState,
  shopId: string,
  previousMetadata?: Record<string, unknown> | null,
): Record<string, unknown> {
  const typed = form.category.trim();
  const category = normalizeCategoryOrDefault(typed);
  const stock = parseStockInput(form.stock);
  const metadata: Record<string, unknown> = { ...(previousMetadata ?? {}) };
  delete metadata.stock_untracked;
  delete metadata.display_category;
  metadata.cost_price_includes_vat = form.costIncludesVat;
  metadata.retail_price_includes_vat = form.retailIncludesVat;
  if (typed && typed !== category) metadata.display_category = typed;
  metadata.stock_tracking = stock.stock_tracking;
  const lowStock = digitsFilter(form.lowStock);
  const commissionable = form.commissionable;
  const type: CommissionType = commissionable ? form.commissionType : "percent";
  const orNull = (s: string) => s.trim() || null;
  return {
    shop_id: shopId,
    barcode: orNull(form.barcode),
    item_name: form.name.trim(),
    category,
    condition: form.condition.trim(),
    cost_price: money(form.costPrice),
    retail_price: money(form.retailPrice),
    stock_level: stock.stock_level,
    low_stock_threshold: lowStock ? parseInt(lowStock, 10) : 5,
    supplier_name: orNull(form.supplierName),
    supplier_sku: orNull(form.supplierSku),
    description: orNull(form.description),
    custom_metadata: metadata,
    tax_included: form.retailIncludesVat,
    is_variable_price: form.isVariablePrice,
    commissionable,
    commission_type: type,
    commission_rate: commissionable && type === "percent" ? money(form.commissionRate) : 0,
    commission_fixed_amount: commissionable && type === "fixed" ? money(form.commissionFixed) : 0,
    image_url: orNull(form.imageUrl),
  };
}

// ---------------------------------------------------------------------------
// Duplicate names

export const sameName = (a: unknown, b: unknown) =>
  String(a ?? "")
    .trim()
    .toLowerCase() ===
  String(b ?? "")
    .trim()
    .toLowerCase();

export function duplicateNameMatches(input: {
  name: string;
  items: StockItem[];
  tiles: Tile[];
  excludeItemIds?: string[];
  excludeTileIds?: string[];
}): string[] {
  const skipItems = new Set(input.excludeItemIds ?? []);
  const skipTiles = new Set(input.excludeTileIds ?? []);
  const index = indexTiles(input.tiles);
  const out: string[] = [];
  const itemTiles = input.tiles.filter((t) => t.type === "item");
  for (const item of input.items) {
    if (skipItems.has(item.id) || !sameName(item.item_name, input.name)) continue;
    const onTill = itemTiles.some((t) => t.is_active !== false && t.is_hidden !== true && sameName(t.name, item.item_name));
    out.push(
      onTill
        ? `Inventory: "${item.item_name}"`
        : `Inventory: "${item.item_name}" (not visible on till — use Restore instead of creating a duplicate)`,
    );
  }
  for (const tile of itemTiles) {
    if (skipTiles.has(tile.id) || !sameName(tile.name, input.name)) continue;
    const state = tile.is_active === false ? " (removed from till)" : tile.is_hidden === true ? " (hidden)" : "";
    out.push(`Till tile: ${index.displayName(tile.id)}${state}`);
  }
  return out;
}

/** The question asked before saving under a name that is already used; null when it is not. */
export function duplicateNamePrompt(name: string, matches: string[]): string | null {
  if (!matches.length) return null;
  const lines = [`Another product already uses the name "${name.trim()}".`, ...matches.slice(0, 5)];
  if (matches.length > 5) lines.push(`(+${matches.length - 5} more)`);
  lines.push(`If a match says "not visible on till" or "removed", cancel and use Restore when prompted instead of creating a duplicate.`);
  lines.push("Save anyway?");
  return lines.join("\n");
}

export function restorePrompt(name: string): string {
  return `"${name.trim()}" is already in inventory but may not be visible on the till in the selected folder.\nRestore it to the till instead of creating a duplicate?`;
}

export function removePrompt(name: string): string {
  return `Remove "${name}" from the till?`;
}

// ---------------------------------------------------------------------------
// Barcode suggestions

export interface SuggestionLike {
  title: string;
  imageUrl: string | null;
  brand: string | null;
  priceHint: number | null;
}

/** "Use": the title as the name, its picture, its price hint and, for an empty description, its brand. */
export function applySuggestion(form: ProductFormState, s: SuggestionLike): ProductFormState {
  const next = { ...form, name: s.title };
  if (s.imageUrl) next.imageUrl = s.imageUrl;
  if ((s.priceHint ?? 0) > 0) next.retailPrice = String(roundMoney(s.priceHint as number));
  if (!form.description.trim() && s.brand) next.description = `Brand: ${s.brand}`;
  return next;
}

/** A finished lookup fills an empty retail price with the first positive hint. */
export function applyLookupPrice(form: ProductFormState, hint: number | null): ProductFormState {
  return !form.retailPrice.trim() && hint !== null && hint > 0 ? { ...form, retailPrice: String(hint) } : form;
}
