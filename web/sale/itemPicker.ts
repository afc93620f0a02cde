// The item picker's rules: which tiles and stock items count as repair work
// and parts or as accessories, and what opening a tile chooses.
import { sameCategory } from "../settings/categories";
import { isRepairCategoryName } from "../settings/saleLines";
import { getInventoryForTile, isTileVisible, type StockItem, type Tile, type TileIndex } from "../stock/catalogue";

export type PickerKind = "repair" | "accessory";

/** Per kind, category names or tile ids; an empty or missing list takes the defaults. */
export interface PickerCategoryConfig {
  repair?: string[] | null;
  accessory?: string[] | null;
}

const DEFAULT_PICKER_CATEGORIES: Record<PickerKind, readonly string[]> = {
  repair: ["Repair", "Repairs", "Part", "Parts", "Service", "Labour", "Labor"],
  accessory: ["Accessories", "Case", "Cases", "Tempered Glass", "Screen Protector"],
};

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function pickerList(config: PickerCategoryConfig | null | undefined, kind: PickerKind): readonly string[] {
  const list = config?.[kind];
  return list && list.length ? list : DEFAULT_PICKER_CATEGORIES[kind];
}

const tileIdsOf = (list: readonly string[]) => list.filter((e) => UUID.test(e));

/** Repair categories by name: "Repair", "Labour", "Service › Battery" and the like. */
const isRepairCategory = isRepairCategoryName;

/** Whether a category (or a tile name) matches one of the names of a list; tile ids in the list are skipped. */
export function nameMatchesList(name: string | null | undefined, list: readonly string[]): boolean {
  const n = (name ?? "").trim().toLowerCase();
  if (!n) return false;
  const last = n.split(/[>›/]/).pop()!.trim();
  return list
    .filter((e) => !UUID.test(e))
    .some((entry) => {
      const e = entry.trim().toLowerCase();
      if (!e) return false;
      if (sameCategory(n, e) || sameCategory(last, e)) return true;
      return n.startsWith(`${e} `) || n.includes(` > ${e}`);
    });
}

function passesByName(category: string | null | undefined, kind: PickerKind, config: PickerCategoryConfig | null | undefined): boolean {
  if (kind === "repair") {
    if (nameMatchesList(category, pickerList(config, "repair")) || isRepairCategory(category)) return true;
    const c = (category ?? "").toLowerCase();
    return /\bparts?\b/.test(c) && !/tempered|case|\baccessor/.test(c);
  }
  if (nameMatchesList(category, pickerList(config, "accessory"))) return true;
  return !isRepairCategory(category) && !nameMatchesList(category, pickerList(config, "repair"));
}

/** Whether a stock item belongs to the picker's kind: by the chosen tiles' subtrees when the list names tiles, else by category. */
export function itemPassesKind(
  item: Pick<StockItem, "id" | "category" | "pos_service_id">,
  kind: PickerKind,
  config: PickerCategoryConfig | null | undefined,
  tiles: TileIndex,
  linkedTiles: ReadonlyMap<string, readonly string[]>,
): boolean {
  const list = pickerList(config, kind);
  const roots = tileIdsOf(list);
  if (roots.length) {
    const mine = [item.pos_service_id, ...(linkedTiles.get(item.id) ?? [])].filter((t): t is string => !!t);
    const inSubtree = (tileId: string) => roots.includes(tileId) || tiles.ancestors(tileId).some((a) => roots.includes(a.id));
    return mine.some(inSubtree) || nameMatchesList(item.category, list);
  }
  return passesByName(item.category, kind, config);
}

function chainVisible(tile: Tile, tiles: TileIndex): boolean {
  return isTileVisible(tile) && tiles.ancestors(tile.id).every(isTileVisible);
}

/** The picker's top level: the chosen tiles, or the visible top-level tiles whose name fits the kind. */
export function pickerTopTiles(
  tiles: TileIndex,
  kind: PickerKind,
  config: PickerCategoryConfig | null | undefined,
  bypass: boolean,
): Tile[] {
  const all = [...tiles.byId.values()].sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0));
  const roots = tileIdsOf(pickerList(config, kind));
  if (!bypass && roots.length) return roots.map((id) => tiles.byId.get(id)).filter((t): t is Tile => !!t && chainVisible(t, tiles));
  const top = all.filter((t) => !t.parent_id && isTileVisible(t));
  return bypass ? top : top.filter((t) => passesByName(t.name, kind, config));
}

export function pickerFolderTiles(tiles: TileIndex, folderId: string): Tile[] {
  return [...tiles.byId.values()]
    .filter((t) => t.parent_id === folderId && isTileVisible(t))
    .sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0));
}

export type TileChoice = { kind: "item"; item: StockItem } | { kind: "service" } | { kind: "list"; items: StockItem[] };

/** Opening an item tile: its one linked item, the tile itself as a service when none is linked, or a list to choose from. */
export function openPickerTile(tile: Tile, items: StockItem[], links: Map<string, string[]>): TileChoice {
  const linked = getInventoryForTile(tile.id, items, links);
  if (linked.length === 1) return { kind: "item", item: linked[0] };
  return linked.length === 0 ? { kind: "service" } : { kind: "list", items: linked };
}

export interface StockChoiceDetail {
  forcePriceEntry: true;
  listPrice: number;
  displayName: string;
  category: string | null;
  itemKind: PickerKind;
}

/** What the picker hands over with a stock item, reached through `tile` or from the list. */
export function stockChoiceDetail(
  item: StockItem,
  kind: PickerKind,
  tiles: TileIndex,
  shopCategories: readonly string[],
  tile?: Tile | null,
): StockChoiceDetail {
  let displayName = item.item_name;
  let category: string | null = item.category ?? null;
  if (tile) {
    displayName = tiles.displayName(tile.id) || item.item_name;
    const root = tiles.rootName(tile.id);
    const path = tiles
      .ancestors(tile.id)
      .map((a) => a.name)
      .join(" > ");
    category = root && shopCategories.includes(root) ? root : path || category;
  }
  return {
    forcePriceEntry: true,
    listPrice: item.is_variable_price ? 0 : Number(item.retail_price) || 0,
    displayName,
    category,
    itemKind: kind,
  };
}
