// The catalogue grid and its buttons: tiles (colours, picture or icon, SKU,
// price, commission, stock badge), stock items, and the long-press menus.
import { memo, useCallback, useRef, useState } from "react";
import type React from "react";
import { isLowStock, isOutOfStock, isStockUntracked, type StockItem, type Tile } from "../../stock/catalogue";
import type { SearchHit, TillSearch } from "../tillSearch";
import { isTileIcon, tileImage, tileTheme } from "../../stock/tileTheme";
import { usePressMenu, type MenuPoint } from "./usePressMenu";
import { useTilesInView } from "./useTilesInView";

function StockBadge({ item }: { item?: StockItem }) {
  if (!item || isStockUntracked(item)) return null;
  const tone = isOutOfStock(item) ? "out" : isLowStock(item) ? "low" : "ok";
  return (
    <span className={`till-stock ${tone}`} data-stock={tone}>
      {Number(item.stock_level) || 0}
    </span>
  );
}

const FOLDER_PATH = "M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z";
const BOX_PATH = "M12 3l8 4v10l-8 4-8-4V7zm0 0v18M4 7l8 4 8-4";

/** The tile's placeholder: its chosen icon as a lettered badge, else a folder or box outline. */
function TileIcon(props: { tile: Pick<Tile, "type" | "tile_icon">; color: string; background: string | null }) {
  const { tile, color } = props;
  const icon = isTileIcon(tile.tile_icon) ? tile.tile_icon : null;
  return (
    <span
      className="till-tile-icon"
      style={{ color, background: props.background ?? undefined }}
      data-icon={icon ?? (tile.type === "folder" ? "folder" : "box")}
      aria-hidden
    >
      {icon ? (
        icon.charAt(0).toUpperCase()
      ) : (
        <svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round">
          <path d={tile.type === "folder" ? FOLDER_PATH : BOX_PATH} />
        </svg>
      )}
    </span>
  );
}

export interface TileMenuRequest {
  tile: Tile | null;
  at: MenuPoint;
}

export interface LayoutEditing {
  /** The tile being dragged, when any. */
  dragging: string | null;
  onDragStart: (tile: Tile) => void;
  onDropOn: (target: Tile) => void;
  onDragEnd: () => void;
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
  compact: boolean;
  money: (n: number) => string;
  onOpen: (t: Tile) => void;
  onPick: (i: StockItem) => void;
  onMenu: (request: TileMenuRequest) => void;
  layout: LayoutEditing | null;
}) {
  const { search, itemsById, disabled, money, onMenu, layout } = props;
  const primary = (tileId: string) => itemsById.get((search.linkMap.get(tileId) ?? [])[0] ?? "");
  const searching = props.query.trim() !== "";
  const background = usePressMenu((at) => onMenu({ tile: null, at }), !disabled && !searching);
  // Of the results, only those in view (and a row more) are drawn; scrolling draws the next screen.
  const gridRef = useRef<HTMLDivElement>(null);
  const scroller = useCallback(() => gridRef.current?.parentElement ?? null, []);
  const drawn = useTilesInView(gridRef, scroller, searching ? Math.min(props.shown, props.hits.length) : 0, props.query);
  const tile = (t: Tile, path?: string) => (
    <TileButton
      key={`t-${t.id}`}
      tile={t}
      disabled={disabled}
      money={money}
      path={path}
      onOpen={props.onOpen}
      onMenu={onMenu}
      item={primary(t.id)}
      layout={layout}
    />
  );
  return (
    <div
      ref={gridRef}
      className={`till-grid${props.compact ? " compact" : ""}${layout ? " editing" : ""}`}
      data-testid="till-grid"
      data-query={props.query}
      onPointerDown={(e) => e.target === e.currentTarget && background.onPointerDown(e)}
      onPointerMove={background.onPointerMove}
      onPointerUp={background.onPointerUp}
      onPointerCancel={background.onPointerCancel}
      onContextMenu={(e) => e.target === e.currentTarget && background.onContextMenu(e)}
      onClickCapture={background.onClickCapture}
    >
      {searching
        ? props.hits
            .slice(0, Math.min(props.shown, drawn))
            .map((hit) =>
              hit.kind === "item" ? (
                <ItemButton key={`i-${hit.item.id}`} item={hit.item} disabled={disabled} money={money} onPick={props.onPick} />
              ) : (
                tile(hit.tile, search.tileIndex.pathOf(hit.tile.id))
              ),
            )
        : [
            ...props.folderTiles.map((t) => tile(t)),
            ...props.folderItems.map((item) => (
              <ItemButton key={`i-${item.id}`} item={item} disabled={disabled} money={money} onPick={props.onPick} />
            )),
          ]}
    </div>
  );
});

const ItemButton = memo(function ItemButton(props: {
  item: StockItem;
  disabled: boolean;
  money: (n: number) => string;
  onPick: (i: StockItem) => void;
}) {
  const { item } = props;
  return (
    <button
      type="button"
      className="till-tile item"
      disabled={props.disabled}
      onClick={() => props.onPick(item)}
      data-testid={`till-item-${item.item_name}`}
    >
      <span className="till-tile-name">{item.item_name}</span>
      <span className="till-tile-price">{props.money(Number(item.retail_price) || 0)}</span>
      <StockBadge item={item} />
    </button>
  );
});

const TileButton = memo(function TileButton(props: {
  tile: Tile;
  item?: StockItem;
  disabled: boolean;
  money: (n: number) => string;
  path?: string;
  onOpen: (t: Tile) => void;
  onMenu: (request: TileMenuRequest) => void;
  layout: LayoutEditing | null;
}) {
  const { tile, item, layout } = props;
  const [over, setOver] = useState(false);
  const press = usePressMenu((at) => props.onMenu({ tile, at }), !props.disabled);
  const theme = tileTheme(tile);
  const image = tileImage(tile, tile.type === "item" ? (item?.image_url ?? null) : null);
  const price = Number(tile.price) || 0;
  const commission = Number(tile.staff_commission_rate) || 0;
  const style: React.CSSProperties = { borderColor: theme.border, background: theme.background ?? undefined };
  const dragProps = layout
    ? {
        draggable: true,
        onDragStart: (e: React.DragEvent) => {
          e.dataTransfer.effectAllowed = "move";
          e.dataTransfer.setData("text/plain", tile.id);
          layout.onDragStart(tile);
        },
        onDragOver: (e: React.DragEvent) => {
          if (!layout.dragging || layout.dragging === tile.id) return;
          e.preventDefault();
          setOver(true);
        },
        onDragLeave: () => setOver(false),
        onDrop: (e: React.DragEvent) => {
          e.preventDefault();
          setOver(false);
          layout.onDropOn(tile);
        },
        onDragEnd: () => {
          setOver(false);
          layout.onDragEnd();
        },
      }
    : {};
  return (
    <button
      type="button"
      className={`till-tile ${tile.type}${over ? " drop-target" : ""}${layout?.dragging === tile.id ? " dragging" : ""}`}
      style={style}
      disabled={props.disabled}
      onClick={() => (layout ? undefined : props.onOpen(tile))}
      data-testid={`till-tile-${tile.name}`}
      data-tile-id={tile.id}
      {...press}
      {...dragProps}
    >
      {image ? (
        <img className="till-tile-image" src={image} alt="" loading="lazy" style={{ background: theme.placeholder ?? undefined }} />
      ) : (
        <TileIcon tile={tile} color={theme.icon} background={theme.placeholder} />
      )}
      {props.path && <span className="till-tile-path">{props.path}</span>}
      <span className="till-tile-name">{tile.name}</span>
      {tile.type === "item" && tile.sku && <span className="till-tile-sku">{tile.sku}</span>}
      {tile.type === "item" && price > 0 && <span className="till-tile-price">{props.money(price)}</span>}
      {tile.type === "item" && commission > 0 && <span className="till-tile-sku">{`${commission}% commission`}</span>}
      {tile.type === "item" && <StockBadge item={item} />}
    </button>
  );
});
