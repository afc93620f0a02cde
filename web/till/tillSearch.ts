// The till's search over stock items and tiles. The texts each entry is found
// by are joined and normalised once, so a keystroke costs one substring test
// per word per entry. A catalogue changed by a few rows keeps the entries of
// every item it still holds unchanged (the same object), and normalises only
// the entries whose texts changed. A keystroke finds the first screen of
// results at once and the rest a chunk at a time, with the page given a turn
// between chunks; the next keystroke stops the last one's chunks. A build over a big catalogue
// runs in slices with the page given its turn between them (`buildTillSearchInSlices`): it gives
// what the build at once gives, as it runs the same steps.
import { yieldToPage } from "../data/storage";
import { runSteps, runStepsInSlices, type Steps } from "../shared/pageTurn";
import {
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

interface Entry {
  /** The texts as joined, the key of `haystacks`. */
  key: string;
  hay: string;
  hit: SearchHit;
}

/** The first part of a keystroke's results, and the way to the rest. */
export interface SearchStart {
  hits: SearchHit[];
  /** True when `hits` holds every result. */
  done: boolean;
  /**
   * Finds the rest a chunk at a time, handing over all results found so far
   * after each chunk; answers the function that stops it (a newer keystroke).
   */
  resume(onHits: (hits: SearchHit[], done: boolean) => void): () => void;
}

export interface TillSearch {
  tileIndex: TileIndex;
  linkMap: Map<string, string[]>;
  /** The catalogue's stock items by id. */
  itemsById: Map<string, StockItem>;
  /** Every result of `query`, found in one go. */
  search(query: string): SearchHit[];
  /** The results of `query` found until `first` of them are in hand, the rest to come by `resume`. */
  begin(query: string, first?: number): SearchStart;
  /** Each entry's texts as joined, with the normalised haystack made of them. */
  readonly haystacks: ReadonlyMap<string, string>;
  /** The catalogue it was built over, and the entry of each stock item, for the next build. */
  readonly source: Catalogue;
  readonly itemEntries: WeakMap<StockItem, Entry>;
  /** The keys of the tiles' entries. */
  readonly tileKeys: readonly string[];
}

/** Results a keystroke finds before it is drawn: about a screen of tiles, and the first page. */
const FIRST_HITS = 200;
/** Entries read per chunk of the rest of a search. */
const SEARCH_CHUNK = 10_000;

/** Entries passed between two points where a build in slices may stop. */
const STEP_ENTRIES = 256;

/**
 * The items of `items` that `previous` does not hold, when that is all that changed: every item it
 * was built over is still there as the same object, and no new item names a tile of its own (which
 * would change the tiles' items). Null otherwise.
 */
function* onlyAdded(items: readonly StockItem[], previous: TillSearch): Steps<StockItem[] | null> {
  if (items.length < previous.itemsById.size) return null;
  const added: StockItem[] = [];
  let kept = 0;
  for (const [n, item] of items.entries()) {
    if (previous.itemEntries.has(item) && previous.itemsById.get(item.id) === item) kept++;
    else if (item.pos_service_id || previous.itemsById.has(item.id)) return null;
    else added.push(item);
    if (n % (STEP_ENTRIES * 8) === 0) yield;
  }
  return kept === previous.itemsById.size ? added : null;
}

/** The search over `catalogue`; the entries of `previous` serve again where an entry's texts are unchanged. */
export function buildTillSearch(catalogue: Catalogue, previous?: TillSearch): TillSearch {
  return runSteps(tillSearchSteps(catalogue, previous));
}

/** The same search built in slices, the page given its turn between them; null once `wanted` says no at a turn. */
export function buildTillSearchInSlices(catalogue: Catalogue, previous?: TillSearch, wanted?: () => boolean): Promise<TillSearch | null> {
  return runStepsInSlices(tillSearchSteps(catalogue, previous), wanted);
}

function* tillSearchSteps(catalogue: Catalogue, previous?: TillSearch): Steps<TillSearch> {
  const known = previous?.haystacks;
  // An item's texts are its own and those of its tiles: with the same tiles and links, the same item object has the same entry.
  const sameTiles = !!previous && previous.source.tiles === catalogue.tiles && previous.source.links === catalogue.links;
  // Only items added, none of them naming a tile of its own (a shop arriving on this device): the
  // last build's item map and texts serve as they are, and only the new items are looked at.
  const added = sameTiles ? yield* onlyAdded(catalogue.items, previous) : null;
  // Taken on, not copied: the texts a build adds are right for the last one's items too.
  const haystacks = added ? (previous!.haystacks as Map<string, string>) : new Map<string, string>();
  const entryOf = (texts: (string | null | undefined)[], hit: SearchHit): Entry => {
    const key = texts.map((t) => t ?? "").join("\u0001");
    let hay = haystacks.get(key) ?? known?.get(key);
    if (hay === undefined) hay = searchHaystack(texts);
    haystacks.set(key, hay);
    return { key, hay, hit };
  };
  const tileIndex = sameTiles ? previous.tileIndex : indexTiles(catalogue.tiles);
  const linkMap = added ? previous!.linkMap : tileItemMap(catalogue.items, catalogue.links);
  // The last build's map stays as it was (it serves until this build is shown), so it is copied, in steps.
  const itemsById = new Map<string, StockItem>();
  if (added) {
    for (const [id, item] of previous!.itemsById) {
      itemsById.set(id, item);
      if (itemsById.size % (STEP_ENTRIES * 8) === 0) yield;
    }
  }
  const tilesOfItem = new Map<string, string[]>();
  for (const [tile, ids] of linkMap) for (const id of ids) tilesOfItem.set(id, [...(tilesOfItem.get(id) ?? []), tile]);
  const entries: Entry[] = [];
  const itemEntries = added ? previous!.itemEntries : new WeakMap<StockItem, Entry>();
  const newEntry = (item: StockItem): Entry => {
    const tileTexts: string[] = [];
    for (const t of tilesOfItem.get(item.id) ?? []) {
      const tile = tileIndex.byId.get(t);
      if (tile) tileTexts.push(tile.name, tileIndex.pathOf(t));
    }
    return entryOf([item.item_name, item.barcode, item.category, item.description as string, item.supplier_name as string, ...tileTexts], {
      kind: "item",
      item,
    });
  };
  if (added) {
    for (const [n, item] of added.entries()) {
      itemsById.set(item.id, item);
      itemEntries.set(item, newEntry(item));
      if (n % STEP_ENTRIES === 0) yield;
    }
    for (const item of catalogue.items) {
      entries.push(itemEntries.get(item)!);
      if (entries.length % (STEP_ENTRIES * 8) === 0) yield;
    }
  } else {
    for (const item of catalogue.items) {
      itemsById.set(item.id, item);
      let entry = sameTiles ? previous.itemEntries.get(item) : undefined;
      if (entry) haystacks.set(entry.key, entry.hay);
      else entry = newEntry(item);
      itemEntries.set(item, entry);
      entries.push(entry);
      if (entries.length % STEP_ENTRIES === 0) yield;
    }
  }
  // A tile's texts hold its first item's, which may be one just added: the tiles are few, so they are always looked at.
  const tileKeys: string[] = [];
  for (const [t, tile] of catalogue.tiles.entries()) {
    if (t % STEP_ENTRIES === 0) yield;
    if (!isTileVisible(tile)) continue;
    const primary = itemsById.get((linkMap.get(tile.id) ?? [])[0] ?? "");
    const entry = entryOf([tile.name, tileIndex.pathOf(tile.id), primary?.item_name, primary?.barcode, primary?.category], {
      kind: "tile",
      tile,
    });
    tileKeys.push(entry.key);
    entries.push(entry);
  }
  if (added) {
    const now = new Set(tileKeys);
    for (const key of previous!.tileKeys) if (!now.has(key)) haystacks.delete(key);
  }
  // Typing on extends the last query, and whatever matches the longer text matched
  // the shorter one: the next search only reads the entries the last one found
  // (once that search was finished).
  let last: { text: string; found: number[] } | null = null;
  let generation = 0;
  const scan = (words: string[], from: number[] | null, start: number, end: number, found: number[], enough: number): number => {
    if (from) {
      let i = start;
      for (; i < end && found.length < enough; i++) if (matchesWords(entries[from[i]].hay, words)) found.push(from[i]);
      return i;
    }
    let i = start;
    for (; i < end && found.length < enough; i++) if (matchesWords(entries[i].hay, words)) found.push(i);
    return i;
  };
  const hitsOf = (found: number[]) => found.map((i) => entries[i].hit);
  const begin = (query: string, first = FIRST_HITS): SearchStart => {
    const mine = ++generation;
    const words = queryWords(query);
    if (!words.length) {
      last = null;
      return { hits: [], done: true, resume: () => () => undefined };
    }
    const text = words.join(" ");
    const from = last && text.startsWith(last.text) ? last.found : null;
    const total = from ? from.length : entries.length;
    const found: number[] = [];
    let at = scan(words, from, 0, total, found, first);
    const finish = () => {
      if (mine === generation) last = { text, found };
    };
    if (at >= total) finish();
    return {
      hits: hitsOf(found),
      done: at >= total,
      resume(onHits) {
        let stopped = at >= total;
        void (async () => {
          while (!stopped && at < total) {
            await yieldToPage();
            if (stopped || mine !== generation) return;
            at = scan(words, from, at, Math.min(total, at + SEARCH_CHUNK), found, Infinity);
            if (at >= total) finish();
            onHits(hitsOf(found), at >= total);
          }
        })();
        return () => {
          stopped = true;
        };
      },
    };
  };
  return {
    tileIndex,
    linkMap,
    itemsById,
    haystacks,
    source: catalogue,
    itemEntries,
    tileKeys,
    begin,
    // Leaves a keystroke's search under way as it is (an Enter reads the whole result at once).
    search(query) {
      const words = queryWords(query);
      if (!words.length) return [];
      const from = last && words.join(" ").startsWith(last.text) ? last.found : null;
      const found: number[] = [];
      scan(words, from, 0, from ? from.length : entries.length, found, Infinity);
      return hitsOf(found);
    },
  };
}
