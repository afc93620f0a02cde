// The till's search over stock items and tiles. The texts each entry is found
// by are joined and normalised once, so a keystroke costs one substring test
// per word per entry; a catalogue read again (after a sale moved a level)
// normalises only the entries whose texts changed.
import {
  getInventoryForTile,
  indexTiles,
  isTileVisible,
  matchesWords,
  queryWords,
  searchHaystack,
  tileItemMap,
  type Catalogue,
  type StockItem,
  type Tile,
  type TileIndex,
} from "../stock/catalogue";

export type SearchHit = { kind: "item"; item: StockItem } | { kind: "tile"; tile: Tile };

export interface TillSearch {
  tileIndex: TileIndex;
  linkMap: Map<string, string[]>;
  search(query: string): SearchHit[];
  /** Each entry's texts as joined, with the normalised haystack made of them. */
  readonly haystacks: ReadonlyMap<string, string>;
}

/** The search over `catalogue`; the haystacks of `previous` serve again where an entry's texts are unchanged. */
export function buildTillSearch(catalogue: Catalogue, previous?: TillSearch): TillSearch {
  const known = previous?.haystacks;
  const haystacks = new Map<string, string>();
  const hayOf = (texts: (string | null | undefined)[]) => {
    const key = texts.map((t) => t ?? "").join("\u0001");
    let hay = haystacks.get(key) ?? known?.get(key);
    if (hay === undefined) hay = searchHaystack(texts);
    haystacks.set(key, hay);
    return hay;
  };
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
      hay: hayOf([item.item_name, item.barcode, item.category, item.description as string, item.supplier_name as string, ...tileTexts]),
      hit: { kind: "item", item },
    });
  }
  for (const tile of catalogue.tiles) {
    if (!isTileVisible(tile)) continue;
    const primary = itemsById.get((linkMap.get(tile.id) ?? [])[0] ?? "");
    entries.push({
      hay: hayOf([tile.name, tileIndex.pathOf(tile.id), primary?.item_name, primary?.barcode, primary?.category]),
      hit: { kind: "tile", tile },
    });
  }
  // Typing on extends the last query, and whatever matches the longer text matched
  // the shorter one: the next search only reads the entries the last one found.
  let last: { text: string; found: number[] } | null = null;
  return {
    tileIndex,
    linkMap,
    haystacks,
    search(query) {
      const words = queryWords(query);
      if (!words.length) {
        last = null;
        return [];
      }
      const text = words.join(" ");
      const from = last && text.startsWith(last.text) ? last.found : null;
      const found: number[] = [];
      if (from) {
        for (const i of from) if (matchesWords(entries[i].hay, words)) found.push(i);
      } else {
        for (let i = 0; i < entries.length; i++) if (matchesWords(entries[i].hay, words)) found.push(i);
      }
      last = { text, found };
      return found.map((i) => entries[i].hit);
    },
  };
}

export { getInventoryForTile };
