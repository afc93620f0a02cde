// The product editor's saves: a new product with its tiles and links, a
// restored product, an edited product, and folder and service tiles. Every
// back-end call races the save limit; failures reach the user through `ui`.
import {
  errorMessage,
  generateUuid,
  isOnline,
  movePendingPhotos,
  nowIso,
  repositories,
  type TablesInsert,
  type StoreRow,
  type SyncedStore,
} from "../../data/storage";
import { moneyTextValue } from "../../shared/money";
import {
  createInventoryItem,
  indexTiles,
  inventorySaveErrorText,
  productSaveError,
  ProductSaveError,
  isSaveTimeout,
  pickInventoryColumns,
  withSaveTimeout,
  type StockItem,
  type Tile,
} from "../catalogue";
import { createStockBatch } from "../stockBatches";
import { findInventoryForTile, getInventoryTileIds, setInventoryTileLinks } from "../tileLinks";
import { normalizeHexColor } from "../tileTheme";
import {
  buildInventoryRow,
  duplicateNameMatches,
  duplicateNamePrompt,
  restorePrompt,
  sameName,
  type CommissionType,
  type ProductFormState,
} from "./productForm";
import { moveInventoryPhotos } from "./productPhotos";

type InventoryRecord = StoreRow<"inventory">;

export interface EditorUi {
  confirm(text: string): boolean | Promise<boolean>;
  alert(text: string): void;
}

export type SaveOutcome =
  | { status: "created" | "restored" | "updated"; item: StockItem; tile: Tile | null; tiles: Tile[]; queuedOffline?: false }
  | { status: "created"; item: StockItem; tile: null; tiles: []; queuedOffline: true }
  | { status: "stopped" };

const STOPPED: SaveOutcome = { status: "stopped" };

const NAME_REQUIRED = "Enter a product name.";
const PLACEMENT_REQUIRED = "Select at least one POS folder where this product should appear on the till.";
export const SAVED_OFFLINE = "Saved on this device — will sync to the cloud when you are back online.";
const TILE_TIMED_OUT =
  "Product saved to inventory, but failed to create a POS tile (timed out). Link it to a POS folder from the product edit screen.";

function categoryCheckText(category: string, error: string): string {
  return `Category “${category}” isn’t allowed by the database yet. Use Accessories, Part, Service, Bundle, or Phone — or run migration 114_drop_inventory_category_check.sql in Supabase SQL. (${error})`;
}

function tileFailureText(error: unknown): string {
  const message = isSaveTimeout(error) ? "" : errorMessage(error);
  return message ? `Product saved to inventory, but failed to create a POS tile: ${message}` : TILE_TIMED_OUT;
}

// ---------------------------------------------------------------------------
// Back-end writes, each stored here as synced once the back-end has them

type Answer = { data: unknown; error: { message: string } | null; status?: number };

async function call<T = Record<string, unknown>>(request: PromiseLike<Answer>): Promise<T> {
  const { data, error, status } = await withSaveTimeout(request);
  // The client answers a request that reached no server with status 0.
  if (error) throw productSaveError(error.message, error, status === 0);
  return data as T;
}

/** Stores a row the back-end answered with as synced here. */
async function keep<S extends SyncedStore>(store: S, row: unknown): Promise<StoreRow<S>> {
  const stored = await repositories[store].storeSynced([row as Record<string, unknown>], { notify: false });
  if (!stored.ok) throw new Error(stored.error);
  // The repository map indexed by a generic store answers any store's rows; these are the store's own.
  return stored.value[0] as StoreRow<S>;
}

async function keepTile(row: Record<string, unknown>): Promise<Tile> {
  return (await keep("posServices", row)) as Tile;
}

async function insertTile(row: Record<string, unknown>): Promise<Tile> {
  return keepTile(
    await call(
      repositories.posServices
        .remote()
        .insert({ id: generateUuid(), ...row } as TablesInsert<"pos_services">)
        .select()
        .single(),
    ),
  );
}

async function updateTile(shopId: string, id: string, patch: Record<string, unknown>): Promise<Tile> {
  const data = await call(
    repositories.posServices
      .remote()
      .update({ ...patch, updated_at: nowIso() })
      .eq("id", id)
      .eq("shop_id", shopId)
      .select()
      .single(),
  );
  return keepTile(data);
}

interface TileFields {
  name: string;
  price: number;
  cost_price: number;
  barcode: string | null;
  image_url: string | null;
  tax_included: boolean;
}

function tileFieldsOf(item: Record<string, unknown>): TileFields {
  return {
    name: String(item.item_name ?? "").trim(),
    price: Number(item.retail_price) || 0,
    cost_price: Number(item.cost_price) || 0,
    barcode: (item.barcode as string | null) ?? null,
    image_url: (item.image_url as string | null) ?? null,
    tax_included: item.tax_included !== false,
  };
}

function newItemTileRow(shopId: string, parentId: string | null, fields: TileFields): Record<string, unknown> {
  return { shop_id: shopId, ...fields, type: "item", parent_id: parentId, staff_commission_rate: 0, sort_order: 0, is_active: true };
}

/** Points the item at its primary tile: on the back-end when it answers, else queued. */
async function setPrimaryTile(shopId: string, item: InventoryRecord, tileId: string | null): Promise<StockItem> {
  try {
    const data = await call(
      repositories.inventory.remote().update({ pos_service_id: tileId }).eq("id", item.id).eq("shop_id", shopId).select().single(),
    );
    return (await keep("inventory", data)) as StockItem;
  } catch (error) {
    console.warn("[POS] Primary tile queued:", errorMessage(error));
    const now = nowIso();
    const written = await repositories.inventory.update(
      item.id,
      { pos_service_id: tileId },
      { base: item, queued: { shop_id: shopId, pos_service_id: tileId, updated_at: now }, notify: false },
    );
    if (!written.ok) throw new Error(written.error, { cause: error });
    return written.value as StockItem;
  }
}

const parentOf = (t: Pick<Tile, "parent_id">) => t.parent_id ?? null;

/** The item tile of this name under the folder that is removed or hidden, to be brought back. */
function hiddenTileNamed(tiles: Tile[], parentId: string | null, name: string): Tile | undefined {
  return tiles.find(
    (t) => t.type === "item" && parentOf(t) === parentId && sameName(t.name, name) && (t.is_active === false || t.is_hidden === true),
  );
}

async function confirmDuplicate(ui: EditorUi, input: Parameters<typeof duplicateNameMatches>[0]): Promise<boolean> {
  const prompt = duplicateNamePrompt(input.name, duplicateNameMatches(input));
  return prompt === null || (await ui.confirm(prompt));
}

// ---------------------------------------------------------------------------
// A new product

export interface NewProductInput {
  shopId: string;
  form: ProductFormState;
  items: StockItem[];
  tiles: Tile[];
  /** Where the editor was opened: the fallback placement. */
  currentFolderId: string | null;
  barcodeRequired?: boolean;
  placementRequired?: boolean;
  productOnly?: boolean;
  /** The form's own id, under which photos were uploaded before the item existed. */
  photoOwnerId?: string;
}

/** The placement folders of a save: the chosen ones, else the current folder. */
export function placementFolders(chosen: (string | null)[], currentFolderId: string | null, required: boolean): (string | null)[] {
  const unique = [...new Set(chosen)];
  if (unique.length) return unique;
  if (currentFolderId) return [currentFolderId];
  return required ? [] : [null];
}

export async function saveNewProduct(input: NewProductInput, ui: EditorUi): Promise<SaveOutcome> {
  const { shopId, form } = input;
  const name = form.name.trim();
  const invalid = !name
    ? NAME_REQUIRED
    : !form.category.trim()
      ? "Choose a category."
      : !form.condition.trim()
        ? "Choose a condition."
        : input.barcodeRequired && !form.barcode.trim()
          ? "Barcode is required."
          : null;
  if (invalid) {
    ui.alert(invalid);
    return STOPPED;
  }
  const required = !!(input.placementRequired || input.productOnly);
  const folders = placementFolders(required ? form.placement.filter((f) => f !== null) : form.placement, input.currentFolderId, required);
  if (required && !folders.length) {
    ui.alert(PLACEMENT_REQUIRED);
    return STOPPED;
  }
  try {
    const existing = input.items.find((i) => sameName(i.item_name, name));
    if (existing && folders.length && (await ui.confirm(restorePrompt(name)))) {
      return await restoreToTill(shopId, existing, folders, input.tiles);
    }
    if (!(await confirmDuplicate(ui, { name, items: input.items, tiles: input.tiles }))) return STOPPED;
  } catch (error) {
    ui.alert(inventorySaveErrorText(error));
    return STOPPED;
  }

  const row = buildInventoryRow(form, shopId);
  let created: { item: InventoryRecord; queuedOffline: boolean };
  try {
    created = await createInventoryItem(shopId, row);
  } catch (error) {
    const refusedCategory = error instanceof ProductSaveError && error.code === "category_not_allowed";
    ui.alert(refusedCategory ? categoryCheckText(String(row.category), error.message) : inventorySaveErrorText(error));
    return STOPPED;
  }
  if (created.queuedOffline) {
    ui.alert(SAVED_OFFLINE);
    return { status: "created", item: created.item as StockItem, tile: null, tiles: [], queuedOffline: true };
  }
  const item = created.item;

  if (Number(row.stock_level) > 0) {
    try {
      await createStockBatch({
        shopId,
        inventoryId: item.id,
        costPrice: Number(row.cost_price) || 0,
        qty: Number(row.stock_level),
        source: "purchase",
        supplierName: (row.supplier_name as string | null) ?? null,
        notes: input.productOnly ? "Initial stock from POS barcode scan" : "Initial stock from POS quick add",
      });
    } catch (error) {
      console.warn("[POS] Initial stock batch failed:", errorMessage(error));
    }
  }

  const fields = tileFieldsOf(item);
  const written: Tile[] = [];
  for (const folder of folders) {
    try {
      const hidden = hiddenTileNamed(input.tiles, folder, name);
      written.push(
        hidden
          ? await updateTile(shopId, hidden.id, { ...fields, is_active: true, is_hidden: false })
          : await insertTile(newItemTileRow(shopId, folder, fields)),
      );
    } catch (error) {
      ui.alert(tileFailureText(error));
    }
  }
  if (!written.length) return { status: "created", item: item as StockItem, tile: null, tiles: [] };

  try {
    for (const tile of written) {
      const link = { id: generateUuid(), shop_id: shopId, inventory_id: item.id, pos_service_id: tile.id };
      const data = await call(repositories.inventoryPosServices.remote().insert(link).select().single());
      await keep("inventoryPosServices", data);
    }
  } catch (error) {
    // The item and its tiles exist by now: the links wait in the queue rather
    // than leaving the form open, where saving again would make a second item.
    ui.alert(inventorySaveErrorText(error));
    await setInventoryTileLinks(
      shopId,
      item.id,
      written.map((t) => t.id),
    );
  }
  const primary = await setPrimaryTile(shopId, item, written[0].id);
  if (input.photoOwnerId && input.photoOwnerId !== item.id) await moveInventoryPhotos(shopId, input.photoOwnerId, item.id);
  return { status: "created", item: primary, tile: written[0], tiles: written };
}

/** Puts an existing item back on the till in each folder, reusing its tile there when it has one. */
async function restoreToTill(shopId: string, item: StockItem, folders: (string | null)[], tiles: Tile[]): Promise<SaveOutcome> {
  const previous = await getInventoryTileIds(shopId, item.id);
  const fields = tileFieldsOf(item);
  const restored: Tile[] = [];
  for (const folder of folders) {
    const own = tiles.find((t) => previous.includes(t.id) && parentOf(t) === folder && t.type === "item");
    const named = own ?? tiles.find((t) => t.type === "item" && parentOf(t) === folder && sameName(t.name, item.item_name));
    restored.push(
      named
        ? await updateTile(shopId, named.id, { ...fields, is_active: true, is_hidden: false })
        : await insertTile(newItemTileRow(shopId, folder, fields)),
    );
  }
  const ids = restored.map((t) => t.id);
  await setInventoryTileLinks(shopId, item.id, [...ids, ...previous.filter((id) => !ids.includes(id))]);
  const local = (await repositories.inventory.get(item.id)) ?? (item as InventoryRecord);
  const primary = await setPrimaryTile(shopId, local, ids[0] ?? null);
  return { status: "restored", item: primary, tile: restored[0] ?? null, tiles: restored };
}

// ---------------------------------------------------------------------------
// Editing a product

export interface LoadedProduct {
  item: StockItem;
  /** The item's tiles, the edited one included. */
  tileIds: string[];
  /** Those tiles' rows as far as they are known here or on the back-end. */
  itemTiles: Tile[];
  placement: (string | null)[];
}

/** The shop's tiles and stock items on this device, for the editor's search and name checks. */
export async function loadEditorRecords(shopId: string): Promise<{ tiles: Tile[]; items: StockItem[] }> {
  const [tiles, items] = await Promise.all([repositories.posServices.shopRows(shopId), repositories.inventory.shopRows(shopId)]);
  return { tiles: tiles as Tile[], items: items as StockItem[] };
}

/** The stock item behind an item tile, its tiles and their folders; null when the tile sells no item. */
export async function loadProductForTile(shopId: string, tile: Tile, tiles: Tile[]): Promise<LoadedProduct | null> {
  const itemId = await findInventoryForTile(shopId, tile.id);
  if (!itemId) return null;
  const tileIds = [...new Set([...(await getInventoryTileIds(shopId, itemId)), tile.id])];
  const rows = new Map<string, Tile>();
  for (const t of tiles) if (tileIds.includes(t.id)) rows.set(t.id, t);
  if (isOnline()) {
    try {
      const found = await call<Tile[]>(repositories.posServices.remote().select("*").eq("shop_id", shopId).in("id", tileIds));
      for (const r of found ?? []) rows.set(r.id, r);
    } catch {
      // The local tiles stand in.
    }
  }
  if (!rows.has(tile.id)) rows.set(tile.id, tile);
  let item = (await repositories.inventory.get(itemId)) as StockItem | undefined;
  if (!item && isOnline()) {
    try {
      const data = await call(repositories.inventory.remote().select("*").eq("id", itemId).eq("shop_id", shopId).single());
      item = (await keep("inventory", data)) as StockItem;
    } catch {
      item = undefined;
    }
  }
  if (!item) return null;
  const itemTiles = [...rows.values()];
  const placement = [...new Set(itemTiles.filter((t) => t.is_active !== false || t.id === tile.id).map(parentOf))];
  return { item, tileIds, itemTiles, placement };
}

export interface EditProductInput {
  shopId: string;
  form: ProductFormState;
  item: StockItem;
  tileIds: string[];
  /** The rows of the item's tiles; else they are looked up in `tiles`. */
  itemTiles?: Tile[];
  items: StockItem[];
  tiles: Tile[];
}

export async function saveEditedProduct(input: EditProductInput, ui: EditorUi): Promise<SaveOutcome> {
  const { shopId, form, item } = input;
  const name = form.name.trim();
  if (!name) {
    ui.alert(NAME_REQUIRED);
    return STOPPED;
  }
  if (!form.category.trim() || !form.condition.trim()) {
    ui.alert("Choose a category and a condition.");
    return STOPPED;
  }
  if (
    !(await confirmDuplicate(ui, {
      name,
      items: input.items,
      tiles: input.tiles,
      excludeItemIds: [item.id],
      excludeTileIds: input.tileIds,
    }))
  ) {
    return STOPPED;
  }
  const folders = [...new Set(form.placement)];
  if (!folders.length) {
    ui.alert(PLACEMENT_REQUIRED);
    return STOPPED;
  }
  let saved: InventoryRecord;
  try {
    const columns = pickInventoryColumns(buildInventoryRow(form, shopId, item.custom_metadata));
    const data = await call(
      repositories.inventory
        .remote()
        .update({ ...columns, updated_at: nowIso() })
        .eq("id", item.id)
        .eq("shop_id", shopId)
        .select()
        .single(),
    );
    saved = await keep("inventory", data);
  } catch (error) {
    ui.alert(inventorySaveErrorText(error));
    return STOPPED;
  }
  const fields = tileFieldsOf(saved);
  const own = (input.itemTiles ?? input.tiles.filter((t) => input.tileIds.includes(t.id))).filter((t) => t.type === "item");
  const kept: Tile[] = [];
  for (const folder of folders) {
    const there = own.find((t) => parentOf(t) === folder);
    try {
      kept.push(
        there
          ? await updateTile(shopId, there.id, { ...fields, is_active: true })
          : await insertTile(newItemTileRow(shopId, folder, fields)),
      );
    } catch (error) {
      if (there) {
        kept.push(there);
        ui.alert(inventorySaveErrorText(error));
      } else ui.alert(tileFailureText(error));
    }
  }
  for (const tile of own) {
    if (folders.includes(parentOf(tile)) || tile.is_active === false) continue;
    try {
      await updateTile(shopId, tile.id, { is_active: false });
    } catch (error) {
      ui.alert(inventorySaveErrorText(error));
    }
  }
  const ids = kept.map((t) => t.id);
  await setInventoryTileLinks(shopId, item.id, ids);
  const primary = await setPrimaryTile(shopId, saved, ids[0] ?? null);
  return { status: "updated", item: primary, tile: kept[0] ?? null, tiles: kept };
}

// ---------------------------------------------------------------------------
// Folder and service tiles

export interface TileFormState {
  name: string;
  type: "folder" | "item";
  parentId: string | null;
  barcode: string;
  price: string;
  costPrice: string;
  sku: string;
  commissionRate: string;
  commissionable: boolean;
  commissionType: CommissionType;
  commissionFixed: string;
  imageUrl: string;
  icon: string | null;
  borderColor: string;
  bgColor: string;
  iconColor: string;
}

export function newTileForm(parentId: string | null): TileFormState {
  return {
    name: "",
    type: "folder",
    parentId,
    barcode: "",
    price: "",
    costPrice: "",
    sku: "",
    commissionRate: "",
    commissionable: false,
    commissionType: "percent",
    commissionFixed: "",
    imageUrl: "",
    icon: null,
    borderColor: "",
    bgColor: "",
    iconColor: "",
  };
}

export function tileFormFromTile(tile: Tile): TileFormState {
  const t = tile as Tile & Record<string, unknown>;
  const num = (v: unknown) => (v === null || v === undefined || v === "" ? "" : String(v));
  return {
    name: tile.name ?? "",
    type: tile.type,
    parentId: tile.parent_id ?? null,
    barcode: tile.barcode ?? "",
    price: num(tile.price),
    costPrice: num(tile.cost_price),
    sku: tile.sku ?? "",
    commissionRate: Number(tile.staff_commission_rate) ? String(tile.staff_commission_rate) : "",
    commissionable: t.commissionable === true,
    commissionType: t.commission_type === "fixed" ? "fixed" : "percent",
    commissionFixed: Number(t.commission_fixed_amount) ? String(t.commission_fixed_amount) : "",
    imageUrl: tile.image_url ?? "",
    icon: tile.tile_icon ?? null,
    borderColor: tile.tile_border_color ?? "",
    bgColor: tile.tile_bg_color ?? "",
    iconColor: tile.tile_icon_color ?? "",
  };
}

/** The saved columns of a folder or service tile; an icon clears the image. */
export function buildTileRow(form: TileFormState, shopId: string): Record<string, unknown> {
  const item = form.type === "item";
  const money = (s: string) => moneyTextValue(s);
  const type: CommissionType = form.commissionable ? form.commissionType : "percent";
  const icon = form.icon || null;
  return {
    shop_id: shopId,
    name: form.name.trim(),
    type: form.type,
    price: item ? money(form.price) : null,
    cost_price: item ? money(form.costPrice) : null,
    sku: form.sku.trim() || null,
    barcode: form.barcode.trim() || null,
    staff_commission_rate: money(form.commissionRate),
    commissionable: form.commissionable,
    commission_type: type,
    commission_fixed_amount: form.commissionable && type === "fixed" ? money(form.commissionFixed) : 0,
    image_url: icon ? null : form.imageUrl.trim() || null,
    parent_id: form.parentId,
    tax_included: true,
    tile_border_color: normalizeHexColor(form.borderColor),
    tile_bg_color: normalizeHexColor(form.bgColor),
    tile_icon_color: normalizeHexColor(form.iconColor),
    tile_icon: icon,
  };
}

export interface TileSaveInput {
  shopId: string;
  form: TileFormState;
  editTile?: Tile | null;
  items: StockItem[];
  tiles: Tile[];
  /** The form's own id, under which a new tile's pictures picked offline wait. */
  photoOwnerId?: string;
}

export type TileSaveOutcome = { status: "saved"; tile: Tile; created: boolean } | { status: "stopped" };

export async function saveTileEntry(input: TileSaveInput, ui: EditorUi): Promise<TileSaveOutcome> {
  const { shopId, form, editTile } = input;
  const name = form.name.trim();
  if (!name) {
    ui.alert("Enter a name.");
    return { status: "stopped" };
  }
  if (editTile && form.parentId) {
    const inside =
      form.parentId === editTile.id ||
      indexTiles(input.tiles)
        .ancestors(form.parentId)
        .some((t) => t.id === editTile.id);
    if (inside) {
      ui.alert("A folder cannot be placed inside itself. Choose another location.");
      return { status: "stopped" };
    }
  }
  if (form.type === "item") {
    const matches = { name, items: input.items, tiles: input.tiles, excludeTileIds: editTile ? [editTile.id] : [] };
    if (!(await confirmDuplicate(ui, matches))) return { status: "stopped" };
  }
  const row = buildTileRow(form, shopId);
  try {
    if (editTile) return { status: "saved", tile: await updateTile(shopId, editTile.id, row), created: false };
    const tile = await insertTile({ ...row, sort_order: 0, is_active: true, is_hidden: false });
    if (input.photoOwnerId) await movePendingPhotos(shopId, "tile", input.photoOwnerId, tile.id);
    return { status: "saved", tile, created: true };
  } catch (error) {
    ui.alert(inventorySaveErrorText(error));
    return { status: "stopped" };
  }
}
