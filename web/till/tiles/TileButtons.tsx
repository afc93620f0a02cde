// The catalogue grid and its buttons: tiles, stock items and their stock badges.
import { memo } from "react";
import { isLowStock, isOutOfStock, isStockUntracked, type StockItem, type Tile } from "../catalogue";
import type { SearchHit, TillSearch } from "../tillSearch";

export function StockBadge({ item }: { item?: StockItem }) {
  if (!item || isStockUntracked(item)) return null;
  const tone = isOutOfStock(item) ? "out" : isLowStock(item) ? "low" : "ok";
  return <span className={`till-stock ${tone}`}>{Number(item.stock_level) || 0}</span>;
}

/** The tiles of the open folder, or the search results; drawn again only when they change. */
export const CatalogueGrid = memo(function CatalogueGrid(props: {
  query: string;
  hits: SearchHit[];
  shown: number;
  folderTiles: Tile[];
  folderItems: StockItem[];
  itemsById: Map<string, StockItem>;
  search: TillSearch;
  disabled: boolean;
  money: (n: number) => string;
  onOpen: (t: Tile) => void;
  onPick: (i: StockItem) => void;
}) {
  const { search, itemsById, disabled, money } = props;
  const primary = (tileId: string) => itemsById.get((search.linkMap.get(tileId) ?? [])[0] ?? "");
  const searching = props.query.trim() !== "";
  return (
    <div className="till-grid" data-testid="till-grid" data-query={props.query}>
      {searching
        ? props.hits.slice(0, props.shown).map((hit) =>
            hit.kind === "item" ? (
              <ItemButton key={`i-${hit.item.id}`} item={hit.item} disabled={disabled} money={money} onPick={props.onPick} />
            ) : (
              <TileButton key={`t-${hit.tile.id}`} tile={hit.tile} disabled={disabled} money={money} path={search.tileIndex.pathOf(hit.tile.id)} onOpen={props.onOpen} item={primary(hit.tile.id)} />
            ),
          )
        : [
            ...props.folderTiles.map((t) => <TileButton key={t.id} tile={t} disabled={disabled} money={money} onOpen={props.onOpen} item={primary(t.id)} />),
            ...props.folderItems.map((item) => <ItemButton key={`i-${item.id}`} item={item} disabled={disabled} money={money} onPick={props.onPick} />),
          ]}
    </div>
  );
});

export const ItemButton = memo(function ItemButton(props: { item: StockItem; disabled: boolean; money: (n: number) => string; onPick: (i: StockItem) => void }) {
  const { item } = props;
  return (
    <button type="button" className="till-tile item" disabled={props.disabled} onClick={() => props.onPick(item)} data-testid={`till-item-${item.item_name}`}>
      <span className="till-tile-name">{item.item_name}</span>
      <span className="till-tile-price">{props.money(Number(item.retail_price) || 0)}</span>
      <StockBadge item={item} />
    </button>
  );
});

export const TileButton = memo(function TileButton(props: { tile: Tile; item?: StockItem; disabled: boolean; money: (n: number) => string; path?: string; onOpen: (t: Tile) => void }) {
  const { tile, item } = props;
  const price = Number(tile.price) || 0;
  const style = tile.tile_bg_color ? { background: `${tile.tile_bg_color}22`, borderColor: tile.tile_border_color ?? undefined } : undefined;
  return (
    <button type="button" className={`till-tile ${tile.type}`} style={style} disabled={props.disabled} onClick={() => props.onOpen(tile)} data-testid={`till-tile-${tile.name}`}>
      {props.path && <span className="till-tile-path">{props.path}</span>}
      <span className="till-tile-name">{tile.name}</span>
      {tile.type === "item" && tile.sku && <span className="till-tile-sku">{tile.sku}</span>}
      {tile.type === "item" && price > 0 && <span className="till-tile-price">{props.money(price)}</span>}
      {tile.type === "item" && (Number(tile.staff_commission_rate) || 0) > 0 && <span className="till-tile-sku">{tile.staff_commission_rate}% commission</span>}
      <StockBadge item={item} />
    </button>
  );
});
