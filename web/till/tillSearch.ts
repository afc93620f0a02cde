// The till's search over stock items and tiles. The texts each entry is found
// by are joined and normalised once per catalogue load, so a keystroke costs
// one substring test per word per entry.
import { getInventoryForTile, indexTiles, isTileVisible, matchesWords, queryWords, searchHaystack, tileItemMap, type Catalogue, type StockItem, type Tile, type TileIndex } from "./catalogue";

export type SearchHit = { kind: "item"; item: StockItem } | { kind: "tile"; tile: Tile };

export interface TillSearch {
  tileIndex: TileIndex;
  linkMap: Map<string, string[]>;
  search(query: string): SearchHit[];
}

export function buildTillSearch(catalogue: Catalogue): TillSearch {
  const tileIndex = indexTiles(catalogue.tiles);
  const linkMap = tileItemMap(catalogue.items, catalogue.links);
  const itemsById = new Map(catalogue.items.map((i) => [i.id, i]));
  const tilesOfItem = new Map<string, string[]>();
  for (const [tile, ids] of linkMap) for (const id of ids) tilesOfItem.set(id, [...(tilesOfItem.get(id) ?? []), tile]);
  const entries: { hay: string; hit: SearchHit }[] = [];
  for (const item of catalogue.items) {
    const tileTexts: string[] = [];
    for (const t of tilesOfItem.get(item.id) ?? []) {
      const tile = tileIndex.byId.get(t);
      if (tile) tileTexts.push(tile.name, tileIndex.pathOf(t));
    }
    entries.push({
      hay: searchHaystack([item.item_name, item.barcode, item.category, item.description as string, item.supplier_name as string, ...tileTexts]),
      hit: { kind: "item", item },
    });
  }
  for (const tile of catalogue.tiles) {
    if (!isTileVisible(tile)) continue;
    const primary = itemsById.get((linkMap.get(tile.id) ?? [])[0] ?? "");
    entries.push({
      hay: searchHaystack([tile.name, tileIndex.pathOf(tile.id), primary?.item_name, primary?.barcode, primary?.category]),
      hit: { kind: "tile", tile },
    });
  }
  return {
    tileIndex,
    linkMap,
    search(query) {
      const words = queryWords(query);
      if (!words.length) return [];
      const out: SearchHit[] = [];
      for (const e of entries) if (matchesWords(e.hay, words)) out.push(e.hit);
      return out;
    },
  };
}

export { getInventoryForTile };
