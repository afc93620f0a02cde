// The catalogue as the till sees it: stock items, the tile tree, their links,
// search, stock tracking and the scan-format rules.
import { sortInSlices } from "../shared/sortInSlices";
import { runSteps, yieldToPage, type Steps } from "../shared/pageTurn";
import { containsPattern } from "../shared/backendFilters";
import { isProductBarcode, looksLikeNonCode as looksLikeLinkOrPackCode } from "../shared/scanCodes";
import {
  errorMessage,
  generateUuid,
  isOnline,
  nowIso,
  repositories,
  withNetworkTimeout,
  type TablesInsert,
  type StoreRow,
  type NewRow,
} from "../data/storage";
import type { BackendError } from "../data/backendErrors";
import { BACKEND_COLUMNS } from "../data/backendTypes";
import { pullTablesFromServer } from "../data/syncPull";
import { isStillArriving } from "../data/seedProgress";
import { runSerialSyncTask } from "../data/syncChain";
import { inventoryIdOfLine } from "../settings/saleLines";
import { pullInventoryTileLinks } from "./tileLinks";
import { inLayoutOrder, indexTileTree } from "../shared/tileTree";

type InventoryRecord = StoreRow<"inventory">;

export interface TileRef {
  id: string;
  name: string;
  /** The path, " — " and the name (just the name at top level). */
  displayName: string;
  /** Ancestors' names and the tile's own name joined by " > ". */
  fullPath: string;
  rootCategory?: string | null;
  tax_included?: boolean | null;
  price?: number | null;
  type?: string;
}

/** A catalogue tile: the till's button row, a folder or an item, with its place in the tree. */
export type Tile = StoreRow<"posServices"> & {
  parent_id: string | null;
  type: "folder" | "item";
  name: string;
  price: number | null;
};

/**
 * A stock item: the inventory row, with the columns the till and the stock pages read held to the
 * types they are written with (a product always has a name, prices and a stock level).
 */
export type StockItem = StoreRow<"inventory"> & {
  item_name: string;
  barcode: string | null;
  category: string | null;
  cost_price: number;
  retail_price: number;
  stock_level: number;
  custom_metadata?: Record<string, unknown> | null;
};

export type TileLink = StoreRow<"inventoryPosServices"> & { inventory_id: string; pos_service_id: string };

// ---------------------------------------------------------------------------
// Stock tracking

function metadata(item: Pick<StockItem, "custom_metadata">): Record<string, unknown> {
  const m = item.custom_metadata;
  return m && typeof m === "object" && !Array.isArray(m) ? m : {};
}

export function isStockUntracked(item: Pick<StockItem, "custom_metadata">): boolean {
  const m = metadata(item);
  return m.stock_tracking === "untracked" || m.stock_untracked === true;
}

export function isOutOfStock(item: Pick<StockItem, "custom_metadata" | "stock_level">): boolean {
  return !isStockUntracked(item) && (Number(item.stock_level) || 0) <= 0;
}

export function isLowStock(item: Pick<StockItem, "custom_metadata" | "stock_level" | "low_stock_threshold">): boolean {
  const threshold = item.low_stock_threshold ?? 5;
  return !isStockUntracked(item) && (Number(item.stock_level) || 0) < threshold;
}

export function stockLabel(item: Pick<StockItem, "custom_metadata" | "stock_level">): string {
  return isStockUntracked(item) ? "Not counted" : String(Number(item.stock_level) || 0);
}

export function parseStockInput(value: unknown): { stock_level: number; stock_tracking: "counted" | "untracked" } {
  if (value === null || value === undefined || value === "") return { stock_level: 0, stock_tracking: "untracked" };
  if (typeof value === "number") {
    if (!Number.isFinite(value)) return { stock_level: 0, stock_tracking: "untracked" };
    return { stock_level: Math.max(0, Math.floor(value)), stock_tracking: "counted" };
  }
  const text = String(value);
  if (text.trim() === "") return { stock_level: 0, stock_tracking: "untracked" };
  const digits = text.replace(/\D/g, "");
  return { stock_level: Math.max(0, digits ? parseInt(digits, 10) : 0), stock_tracking: "counted" };
}

// ---------------------------------------------------------------------------
// The tile tree

export function isTileVisible(tile: Pick<Tile, "is_active" | "is_hidden">): boolean {
  return tile.is_active !== false && tile.is_hidden !== true;
}

export interface TileIndex {
  byId: Map<string, Tile>;
  /** Ancestors from the top, with a cycle cut where it closes. */
  ancestors(id: string): Tile[];
  pathOf(id: string): string;
  displayName(id: string): string;
  fullPath(id: string): string;
  rootName(id: string): string | null;
  ref(id: string): TileRef | null;
}

/** Indexes tiles; every walk up the tree stops at a tile seen before, so a parent cycle cannot hang it. */
export function indexTiles(tiles: Tile[]): TileIndex {
  const tree = indexTileTree(tiles);
  const { byId, ancestors } = tree;
  const index: TileIndex = {
    byId,
    ancestors,
    pathOf: (id) => tree.pathOf(id),
    displayName: tree.displayName,
    fullPath: (id) => (byId.has(id) ? tree.fullPath(id) : ""),
    rootName(id) {
      const chain = ancestors(id);
      return chain.length ? chain[0].name : byId.get(id)?.type === "folder" ? byId.get(id)!.name : null;
    },
    ref(id) {
      const t = byId.get(id);
      if (!t) return null;
      return {
        id: t.id,
        name: t.name,
        displayName: index.displayName(id),
        fullPath: index.fullPath(id),
        rootCategory: index.rootName(id),
        tax_included: t.tax_included ?? true,
        price: t.price,
        type: t.type,
      };
    },
  };
  return index;
}

/** The visible tiles whose nearest visible folder ancestor is `folderId` (null = top level). */
export function visibleTilesInFolder(index: TileIndex, folderId: string | null): Tile[] {
  const out: Tile[] = [];
  for (const tile of index.byId.values()) {
    if (!isTileVisible(tile)) continue;
    const chain = index.ancestors(tile.id);
    let nearest: string | null = null;
    for (let i = chain.length - 1; i >= 0; i--) {
      if (isTileVisible(chain[i]) && chain[i].type === "folder") {
        nearest = chain[i].id;
        break;
      }
    }
    if (nearest === folderId) out.push(tile);
  }
  return out;
}

export type SortMode = "alpha" | "popular" | "custom";

export function sortTiles(tiles: Tile[], mode: SortMode, popularity?: Map<string, number>): Tile[] {
  const byName = (a: Tile, b: Tile) => a.name.localeCompare(b.name);
  if (mode === "custom") return inLayoutOrder(tiles);
  const copy = tiles.slice();
  if (mode === "popular") copy.sort((a, b) => (popularity?.get(b.id) ?? 0) - (popularity?.get(a.id) ?? 0) || byName(a, b));
  else copy.sort(byName);
  return copy;
}

// ---------------------------------------------------------------------------
// Search

/** Lower-case, accents removed, anything but letters and digits as spaces. */
function normalizeSearchText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();
}

/** The joined candidate text, kept with and without its spaces so a word may span them. */
export function searchHaystack(candidates: (string | null | undefined)[]): string {
  const joined = normalizeSearchText(candidates.filter(Boolean).join(" "));
  return `${joined} ${joined.replace(/ /g, "")}`;
}

export function queryWords(query: string): string[] {
  return normalizeSearchText(query).split(" ").filter(Boolean);
}

export function matchesWords(haystack: string, words: string[]): boolean {
  for (const w of words) if (!haystack.includes(w)) return false;
  return true;
}

export function matchesSearch(query: string, candidates: (string | null | undefined)[]): boolean {
  return matchesWords(searchHaystack(candidates), queryWords(query));
}

// ---------------------------------------------------------------------------
// Scan formats and shop barcodes

export type ScanFormat = "barcode" | "qr" | "both";

export function normalizeScanFormat(value: unknown): ScanFormat {
  return value === "qr" || value === "both" ? value : "barcode";
}

/** Kept under the till's names: the rules themselves are the shared scan rules. */
export { isProductBarcode };

export function shouldIgnoreScan(code: string, format: ScanFormat): boolean {
  const c = code.trim();
  if (!c) return true;
  if (format === "both") return false;
  if (format === "barcode") return looksLikeLinkOrPackCode(c) || (c.length > 24 && !/^\d{8,18}$/.test(c));
  return isProductBarcode(c);
}

const BARCODE_CHARS = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

function randomChars(count: number): string {
  const bytes = new Uint8Array(count);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => BARCODE_CHARS[b % BARCODE_CHARS.length]).join("");
}

export function generateShopBarcode(existing: Iterable<string | null | undefined>): string {
  const taken = new Set<string>();
  for (const code of existing) if (code) taken.add(code.toUpperCase());
  for (let i = 0; i < 40; i++) {
    const code = `HV-${randomChars(10)}`;
    if (!taken.has(code.toUpperCase())) return code;
  }
  return `HV-${Date.now().toString(36).toUpperCase()}${randomChars(4)}`;
}

// ---------------------------------------------------------------------------
// Reading and writing the catalogue

/** The columns a product save writes: every column of the inventory table but its id and change times, which the save sets. */
const INVENTORY_WRITE_COLUMNS = BACKEND_COLUMNS.inventory.filter((c) => c !== "id" && c !== "created_at" && c !== "updated_at");

export function pickInventoryColumns(row: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of INVENTORY_WRITE_COLUMNS) if (row[k] !== undefined) out[k] = row[k];
  return out;
}

const SAVE_TIMEOUT_MS = 20_000;
const SAVE_TIMEOUT = "inventory_save_timeout";

/** Races a back-end call of a product save against its 20 s limit; the limit fails with the save time-out. */
export function withSaveTimeout<T>(call: PromiseLike<T>): Promise<T> {
  return withNetworkTimeout(call, SAVE_TIMEOUT_MS, SAVE_TIMEOUT);
}

export function isSaveTimeout(error: unknown): boolean {
  return errorMessage(error) === SAVE_TIMEOUT;
}

/**
 * What a failed back-end call of a product save was, where the page says more than the back-end's
 * words: its time-out, no answer at all, or the inventory's category check refusing the row.
 */
export type ProductSaveCode = "timed_out" | "unanswered" | "category_not_allowed";

/** A failed back-end call of a product save: the back-end's message and, when known, what kind of failure it was. */
export class ProductSaveError extends Error {
  readonly code: ProductSaveCode | null;
  constructor(message: string, code: ProductSaveCode | null, cause?: unknown) {
    super(message, { cause });
    this.name = "ProductSaveError";
    this.code = code;
  }
}

/**
 * Names a failed call where its answer is read: `cause` is the back-end's error answer or what the
 * request threw, `unanswered` that the request reached no server.
 */
export function productSaveError(message: string, cause: unknown, unanswered: boolean): ProductSaveError {
  if (message === SAVE_TIMEOUT) return new ProductSaveError(message, "timed_out", cause);
  if (unanswered || cause instanceof TypeError) return new ProductSaveError(message, "unanswered", cause);
  const answer = cause && typeof cause === "object" && !(cause instanceof Error) ? (cause as BackendError) : null;
  if (answer && /inventory_category_check/.test(answer.message ?? "")) return new ProductSaveError(message, "category_not_allowed", cause);
  return new ProductSaveError(message, null, cause);
}

export function inventorySaveErrorText(error: unknown): string {
  if (!(error instanceof Error) && !(error && typeof error === "object" && "message" in error)) {
    return "Something went wrong while saving the product.";
  }
  const code = error instanceof ProductSaveError ? error.code : null;
  if (code === "timed_out" || isSaveTimeout(error)) return "Save timed out — check your connection and try again.";
  if (code === "unanswered" || error instanceof TypeError) {
    return "Could not reach the server. Check your internet connection and try again.";
  }
  return errorMessage(error);
}

/**
 * Creates a stock item. Its id is drawn before the first attempt, so an insert
 * whose answer was lost and is retried (or queued) names the same row and
 * cannot create a second one.
 */
export async function createInventoryItem(
  shopId: string,
  row: Record<string, unknown>,
): Promise<{ item: InventoryRecord; queuedOffline: boolean }> {
  const id = typeof row.id === "string" && row.id ? row.id : generateUuid();
  const columns = { ...pickInventoryColumns({ ...row, shop_id: shopId }), id, shop_id: shopId } as TablesInsert<"inventory"> & {
    id: string;
  };
  const now = nowIso();
  // Online the back-end answers first and its refusal is the answer; offline the row and its insert wait here.
  const saved = await repositories.inventory.saveOnlineFirst(
    () => repositories.inventory.remote().upsert(columns, { onConflict: "id" }).select().single(),
    (w) => w.insert("inventory", { ...columns, created_at: now, updated_at: now } as NewRow<"inventory">, now),
    { timeoutMs: SAVE_TIMEOUT_MS, timeoutMessage: SAVE_TIMEOUT, notify: false },
  );
  if (!saved.ok) throw productSaveError(saved.error.message, saved.error.cause, saved.error.unanswered === true);
  return { item: saved.value.row as InventoryRecord, queuedOffline: saved.value.queued };
}

export interface Catalogue {
  items: StockItem[];
  tiles: Tile[];
  links: TileLink[];
}

// One collator for every comparison: a collator made per comparison costs more than the sort itself.
const NAMES = new Intl.Collator();
const byItemName = (a: StockItem, b: StockItem) => NAMES.compare(String(a.item_name), String(b.item_name));

/**
 * The shop's stock items in name order, with the tiles; a big shop's items are sorted in slices, the
 * page drawn between them. Once `signal` is aborted the read and the sort stop and fail with its reason.
 */
export async function loadLocalCatalogue(shopId: string, signal?: AbortSignal): Promise<Catalogue> {
  const [items, tiles] = await Promise.all([repositories.inventory.shopRows(shopId, { signal }), loadLocalTiles(shopId)]);
  const sorted = await sortInSlices(items as StockItem[], byItemName, () => !signal?.aborted);
  signal?.throwIfAborted();
  return { items: sorted ?? (items as StockItem[]), ...tiles };
}

/** The shop's tiles and their links to stock items, without the items. */
export async function loadLocalTiles(shopId: string): Promise<Pick<Catalogue, "tiles" | "links">> {
  const [tiles, links] = await Promise.all([repositories.posServices.shopRows(shopId), repositories.inventoryPosServices.shopRows(shopId)]);
  return { tiles: tiles as Tile[], links: links as TileLink[] };
}

/** The shop's stock items with these ids as they now stand; those deleted (or of another shop) are left out. */
/** Ids at which a change's items are sorted in slices, the page drawn between them, before they are merged. */
const SORT_CHANGED_IN_SLICES = 2000;
/** Ids of a change read from the database a request at a time. */
const READ_IDS = 1000;

/**
 * The shop's items among `ids`; many of them (a shop arriving on this device) in name order, sorted
 * in slices, so that `withItemsChanged` finds them in order instead of sorting them in one go.
 */
export async function loadLocalItems(shopId: string, ids: readonly string[]): Promise<StockItem[]> {
  const rows: StockItem[] = [];
  // A read at a time of a thousand ids, the page given its turn between: asking for many thousands
  // at once held it up for a fifth of a second.
  for (let i = 0; i < ids.length; i += READ_IDS) {
    if (i) await yieldToPage();
    for (const r of (await repositories.inventory.getMany(ids.slice(i, i + READ_IDS))) as StockItem[])
      if (r.shop_id === shopId) rows.push(r);
  }
  if (rows.length < SORT_CHANGED_IN_SLICES) return rows;
  return (await sortInSlices(rows, byItemName, () => true)) ?? rows;
}

/** Rows passed between two points where the sliced work may stop. */
const STEP_ROWS = 256;

/**
 * `items` (in name order) with the items `ids` taken out and `fresh` (what
 * those ids now hold) put in at their places by name; every other item stays
 * the same object. Written as steps, so that a big catalogue takes a change in slices.
 */
export function* itemsChangedSteps(items: readonly StockItem[], ids: Iterable<string>, fresh: readonly StockItem[]): Steps<StockItem[]> {
  const touched = new Set(ids);
  const kept: StockItem[] = [];
  for (let i = 0; i < items.length; i++) {
    if (!touched.has(items[i].id)) kept.push(items[i]);
    if (i % STEP_ROWS === 0) yield;
  }
  // Many fresh items come in name order (`loadLocalItems`): they are checked in steps and sorted
  // only when out of order, since sorting thousands in one go held the till up for 70 ms.
  const added: StockItem[] = [];
  for (let i = 0; i < fresh.length; i++) {
    if (touched.has(fresh[i].id)) added.push(fresh[i]);
    if (i % STEP_ROWS === 0) yield;
  }
  let ordered = true;
  for (let i = 1; ordered && i < added.length; i++) {
    ordered = byItemName(added[i - 1], added[i]) <= 0;
    if (i % STEP_ROWS === 0) yield;
  }
  if (!ordered) added.sort(byItemName);
  if (!added.length) return kept;
  const out: StockItem[] = [];
  let k = 0;
  for (const a of added) {
    while (k < kept.length && byItemName(kept[k], a) <= 0) {
      out.push(kept[k++]);
      if (k % STEP_ROWS === 0) yield;
    }
    out.push(a);
    if (out.length % STEP_ROWS === 0) yield;
  }
  while (k < kept.length) out.push(kept[k++]);
  return out;
}

/** `itemsChangedSteps` run at once. */
export function withItemsChanged(items: readonly StockItem[], ids: Iterable<string>, fresh: readonly StockItem[]): StockItem[] {
  return runSteps(itemsChangedSteps(items, ids, fresh));
}

/** Item ids linked to each tile (links and the items' primary tile). */
export function tileItemMap(items: StockItem[], links: TileLink[]): Map<string, string[]> {
  const map = new Map<string, string[]>();
  const add = (tile: string, item: string) => {
    const list = map.get(tile) ?? [];
    if (!list.includes(item)) list.push(item);
    map.set(tile, list);
  };
  for (const l of links) add(l.pos_service_id, l.inventory_id);
  for (const i of items) if (i.pos_service_id) add(i.pos_service_id, i.id);
  return map;
}

export function getInventoryForTile(tileId: string, items: StockItem[], map: Map<string, string[]>): StockItem[] {
  const ids = new Set(map.get(tileId) ?? []);
  return items.filter((i) => ids.has(i.id));
}

/**
 * Brings the shop's stock changes from the back-end. Nothing while the first load of the shop still
 * brings its stock: it reads every item itself, and the changes made meanwhile are read by the
 * first refresh after it (a pull before it would read the store from its start beside it).
 */
export function refreshInventoryFromServer(shopId: string): Promise<void> {
  if (isStillArriving(shopId, "inventory")) return Promise.resolve();
  return runSerialSyncTask(`inventory:${shopId}`, () => pullTablesFromServer(shopId, "inventory")).then(() => undefined);
}

/** Pulls the tiles and refreshes the links in the background. */
export function refreshTilesFromServer(shopId: string): Promise<void> {
  return runSerialSyncTask(`tiles:${shopId}`, async () => {
    await pullTablesFromServer(shopId, "posServices");
    await pullInventoryTileLinks(shopId);
  }).then(() => undefined);
}

/** Items found per search on the back-end while the shop's stock is still arriving. */
const SERVER_SEARCH_LIMIT = 50;

/**
 * The shop's stock items on the back-end whose name holds `text` or whose barcode is `text`, stored
 * on this device (as a scan stores the item it finds), so that a search finds them while the shop's
 * stock is still arriving; an item with a change of this device's still to send keeps it. Answers
 * how many were stored; nothing when offline or unanswered.
 */
export async function findInventoryOnServer(shopId: string, text: string): Promise<number> {
  const typed = text.trim();
  if (!isOnline() || !typed) return 0;
  try {
    const remote = () => repositories.inventory.remote().select("*").eq("shop_id", shopId);
    const [byName, byCode] = await withNetworkTimeout(
      Promise.all([remote().ilike("item_name", containsPattern(typed)).limit(SERVER_SEARCH_LIMIT), remote().eq("barcode", typed).limit(1)]),
      3000,
    );
    const found = new Map<string, InventoryRecord>();
    for (const res of [byName, byCode]) {
      if (res.error || !Array.isArray(res.data)) continue;
      for (const row of res.data) found.set(String(row.id), row);
    }
    if (!found.size) return 0;
    // Only items not on this device yet: one already here is brought up to date by the pulls.
    const here = new Set((await repositories.inventory.getMany([...found.keys()])).map((r) => r.id));
    const fresh = [...found.values()].filter((r) => !here.has(String(r.id)));
    if (!fresh.length) return 0;
    const stored = await repositories.inventory.storeSynced(fresh);
    return stored.ok ? stored.value.length : 0;
  } catch {
    return 0;
  }
}

export async function findInventoryByBarcodeOnServer(shopId: string, code: string): Promise<InventoryRecord | null> {
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.inventory.remote().select("*").eq("shop_id", shopId).eq("barcode", code).limit(1),
      3000,
    );
    if (error || !Array.isArray(data) || !data.length) return null;
    const local = await repositories.inventory.get(String(data[0].id));
    if (local && local._syncStatus === "pending") return local;
    const stored = await repositories.inventory.storeSynced([data[0]]);
    return stored.ok ? stored.value[0] : null;
  } catch {
    return null;
  }
}

/** Units of one transaction line: its absolute quantity, 1 when it has none. */
function lineUnits(qty: unknown): number {
  if (qty === null || qty === undefined || qty === "") return 1;
  const n = Math.abs(Number(qty));
  return Number.isFinite(n) ? n : 1;
}

/**
 * Units sold per tile over the shop's loaded transactions: sales, repair
 * payments and exchanges count up, refunds down; trade-ins never count. A
 * tile's own negative total counts as 0, and a folder counts its own units and
 * everything below it.
 */
export function tilePopularity(
  transactions: { type?: unknown; items?: unknown }[],
  index: TileIndex,
  linkMap: Map<string, string[]>,
): Map<string, number> {
  const tilesOfItem = new Map<string, string[]>();
  for (const [tile, ids] of linkMap) for (const id of ids) tilesOfItem.set(id, [...(tilesOfItem.get(id) ?? []), tile]);
  const own = new Map<string, number>();
  const bump = (tile: string, n: number) => own.set(tile, (own.get(tile) ?? 0) + n);
  for (const tx of transactions) {
    const sign = tx.type === "refund" ? -1 : tx.type === "sale" || tx.type === "repair_payment" || tx.type === "exchange" ? 1 : 0;
    if (!sign || !Array.isArray(tx.items)) continue;
    for (const raw of tx.items as Record<string, unknown>[]) {
      if (!raw || raw.line_kind === "trade_in" || Number(raw.price) < 0) continue;
      const n = sign * lineUnits(raw.qty);
      const catalog = typeof raw.catalog_service_id === "string" ? raw.catalog_service_id.replace(/^pos:/, "") : "";
      if (catalog) {
        bump(catalog, n);
        continue;
      }
      const id = inventoryIdOfLine(String(raw.id ?? ""));
      if (id.startsWith("pos:")) bump(id.slice(4), n);
      else if (raw.source === "service") bump(id, n);
      else for (const tile of tilesOfItem.get(id) ?? []) bump(tile, n);
    }
  }
  const total = new Map<string, number>();
  for (const [tile, n] of own) {
    if (!index.byId.has(tile) || n <= 0) continue;
    for (const t of [tile, ...index.ancestors(tile).map((a) => a.id)]) total.set(t, (total.get(t) ?? 0) + n);
  }
  return total;
}
