// Lets staff choose repair work, parts or accessories from the till tiles and
// the stock items, filtered to the kind asked for.
import { useEffect, useMemo, useState } from "react";
import { formatCurrency } from "../settings/formatting";
import {
  indexTiles,
  loadLocalCatalogue,
  matchesSearch,
  refreshTilesFromServer,
  stockLabel,
  tileItemMap,
  type Catalogue,
  type StockItem,
  type Tile,
} from "../stock/catalogue";
import { Dialog } from "../shared/Dialog";
import {
  itemPassesKind,
  openPickerTile,
  pickerFolderTiles,
  pickerTopTiles,
  stockChoiceDetail,
  type PickerCategoryConfig,
  type PickerKind,
  type StockChoiceDetail,
} from "./itemPicker";

export interface ItemPickerProps {
  open: boolean;
  shopId: string;
  currencyCode?: string;
  itemKind: PickerKind;
  categoryConfig?: PickerCategoryConfig | null;
  bypassCategoryFilter?: boolean;
  onClose: () => void;
  onSelectItem: (item: StockItem, detail: StockChoiceDetail) => void;
  onSelectService: (tile: Tile, detail: { displayName: string; category: string | null; itemKind: PickerKind }) => void;
}

const EMPTY: Catalogue = { items: [], tiles: [], links: [] };

export function ItemPicker(props: ItemPickerProps) {
  const { open, shopId, itemKind } = props;
  const [cat, setCat] = useState<Catalogue>(EMPTY);
  const [path, setPath] = useState<Tile[]>([]);
  const [search, setSearch] = useState("");
  const [view, setView] = useState<"categories" | "inventory">("categories");
  const [list, setList] = useState<{ tile: Tile; items: StockItem[] } | null>(null);

  useEffect(() => {
    if (!open) return;
    setPath([]);
    setSearch("");
    setView("categories");
    setList(null);
    let live = true;
    const load = () =>
      loadLocalCatalogue(shopId).then(
        (c) => live && setCat({ ...c, tiles: [...c.tiles].sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0)) }),
        (err) => console.warn("[POS] Item picker could not read the catalogue:", err),
      );
    void load();
    // The links may be newer on the back-end; the lists are read again once they are here.
    void refreshTilesFromServer(shopId).then(load, () => undefined);
    return () => {
      live = false;
    };
  }, [open, shopId]);

  const index = useMemo(() => indexTiles(cat.tiles), [cat.tiles]);
  const links = useMemo(() => tileItemMap(cat.items, cat.links), [cat.items, cat.links]);
  const linkedTiles = useMemo(() => {
    const m = new Map<string, string[]>();
    for (const [tileId, itemIds] of links) for (const id of itemIds) m.set(id, [...(m.get(id) ?? []), tileId]);
    return m;
  }, [links]);
  const shopCategories = useMemo(() => [...new Set(cat.items.map((i) => i.category).filter((c): c is string => !!c))], [cat.items]);

  if (!open) return null;
  const money = (n: number) => formatCurrency(n, props.currencyCode ?? "GBP");
  const bypass = props.bypassCategoryFilter === true;
  const config = props.categoryConfig ?? null;
  const chainHidden = (t: Tile) => [t, ...index.ancestors(t.id)].some((a) => a.is_hidden === true || a.is_active === false);
  const chooseItem = (item: StockItem, via?: Tile | null) =>
    props.onSelectItem(item, stockChoiceDetail(item, itemKind, index, shopCategories, via));
  const chooseService = (tile: Tile) =>
    props.onSelectService(tile, {
      displayName: index.displayName(tile.id),
      category: index.rootName(tile.id) ?? (index.pathOf(tile.id) || null),
      itemKind,
    });
  const openTile = (tile: Tile) => {
    if (tile.type === "folder") return setPath([...path, tile]);
    const choice = openPickerTile(tile, cat.items, links);
    if (choice.kind === "item") chooseItem(choice.item, tile);
    else if (choice.kind === "service") chooseService(tile);
    else setList({ tile, items: choice.items });
  };

  const query = search.trim();
  const kindItems = bypass ? cat.items : cat.items.filter((i) => itemPassesKind(i, itemKind, config, index, linkedTiles));
  const tileHits = query
    ? cat.tiles.filter((t) => {
        if (chainHidden(t)) return false;
        const first = links.get(t.id)?.[0];
        const linked = first ? cat.items.find((i) => i.id === first) : undefined;
        return matchesSearch(query, [index.fullPath(t.id), linked?.item_name, linked?.barcode, linked?.category]);
      })
    : [];
  const itemHits = query
    ? cat.items.filter((i) =>
        matchesSearch(query, [
          i.item_name,
          i.barcode,
          i.category,
          i.description,
          i.supplier_name,
          ...(linkedTiles.get(i.id) ?? []).map((t) => index.fullPath(t)),
        ]),
      )
    : kindItems;
  const tilesShown = path.length ? pickerFolderTiles(index, path[path.length - 1].id) : pickerTopTiles(index, itemKind, config, bypass);

  const itemRow = (item: StockItem, via?: Tile | null) => (
    <li key={item.id}>
      <button type="button" onClick={() => chooseItem(item, via)}>
        <span>{item.barcode || "No barcode"}</span> <strong>{item.item_name}</strong> <span>{item.category}</span>{" "}
        {!item.is_variable_price && <span>{money(Number(item.retail_price) || 0)}</span>} <span>Stock: {stockLabel(item)}</span>
      </button>
    </li>
  );

  return (
    <Dialog title={itemKind === "accessory" ? "Add accessory" : "Add repair work / parts"} onClose={props.onClose} testId="item-picker">
      <input
        placeholder="Search name, barcode, or category..."
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setView("inventory");
        }}
      />
      <div className="till-checkout-actions">
        <button type="button" aria-pressed={view === "categories"} onClick={() => setView("categories")}>
          Categories
        </button>
        <button type="button" aria-pressed={view === "inventory"} onClick={() => setView("inventory")}>
          Inventory
        </button>
      </div>
      {list ? (
        <ul className="till-found-lines">
          {list.items.map((i) => itemRow(i, list.tile))}
          <li>
            <button type="button" onClick={() => chooseService(list.tile)}>
              Open price
            </button>
          </li>
        </ul>
      ) : view === "categories" && !query ? (
        <>
          {path.length > 0 && (
            <button type="button" onClick={() => setPath(path.slice(0, -1))}>
              ← {path.map((p) => p.name).join(" › ")}
            </button>
          )}
          <ul className="till-found-lines">
            {tilesShown.map((t) => (
              <li key={t.id}>
                <button type="button" onClick={() => openTile(t)}>
                  {t.name}
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : query ? (
        <>
          {tileHits.length > 0 && <h4>POS folders & tiles</h4>}
          <ul className="till-found-lines">
            {tileHits.map((t) => (
              <li key={t.id}>
                <button type="button" onClick={() => openTile(t)}>
                  {index.displayName(t.id)}
                </button>
              </li>
            ))}
          </ul>
          {itemHits.length > 0 && <h4>Inventory products</h4>}
          <ul className="till-found-lines">{itemHits.map((i) => itemRow(i))}</ul>
          {itemHits.length === 0 &&
            (tileHits.length > 0 ? (
              <p>No inventory products match — try a POS tile above.</p>
            ) : (
              <p>No products or categories match “{query}”.</p>
            ))}
        </>
      ) : (
        <>
          <ul className="till-found-lines">{kindItems.map((i) => itemRow(i))}</ul>
          {kindItems.length === 0 && <p>No products match your filters.</p>}
        </>
      )}
    </Dialog>
  );
}
