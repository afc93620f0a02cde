// What the catalogue side shows: the open folder and its breadcrumb, the search
// with its paging, the sort mode with popularity, and the tile size. The sort
// mode and tile size are kept in local storage between visits.
import { useCallback, useEffect, useMemo, useState } from "react";
import {
  findInventoryOnServer,
  getInventoryForTile,
  isTileVisible,
  sortTiles,
  tilePopularity,
  visibleTilesInFolder,
  type SortMode,
  type StockItem,
  type Tile,
} from "../../stock/catalogue";
import { isStillArriving } from "../../data/seedProgress";
import type { SearchHit, SearchStart } from "../tillSearch";
import { loadSoldLines, type SoldLines } from "./catalogueData";
import type { TillCatalogueState } from "./useTillCatalogue";

const SORT_KEY = "halvorine-pos-sort-mode";
const COMPACT_KEY = "halvorine-pos-compact-tiles";
const PAGE_SIZE = 200;
const SERVER_SEARCH_PAUSE_MS = 300;

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage may be unavailable; the choice then lasts for this visit
  }
}

function readSortMode(): SortMode {
  const v = readStored(SORT_KEY);
  return v === "popular" || v === "custom" ? v : "alpha";
}

/** Standard tiles unless compact ones were chosen ("0" is standard). */
function readCompact(): boolean {
  const v = readStored(COMPACT_KEY);
  return v !== null && v !== "0";
}

export interface CatalogueView {
  folderId: string | null;
  openFolder: (id: string | null) => void;
  query: string;
  setQuery: (q: string) => void;
  searching: boolean;
  hits: SearchHit[];
  shown: number;
  showMore: () => void;
  sortMode: SortMode;
  chooseSortMode: (mode: SortMode) => void;
  compact: boolean;
  toggleCompact: () => void;
  folderTiles: Tile[];
  folderItems: StockItem[];
  breadcrumb: Tile[];
  /** Back to the top folder with an empty search, as after a line was added. */
  resetView: () => void;
}

export function useCatalogueView(shopId: string, cat: TillCatalogueState): CatalogueView {
  const { catalogue, search } = cat;
  const [folderId, setFolderId] = useState<string | null>(null);
  const [query, setQueryText] = useState("");
  const [shown, setShown] = useState(PAGE_SIZE);
  const [sortMode, setSortMode] = useState<SortMode>(readSortMode);
  const [compact, setCompact] = useState(readCompact);

  const searching = query.trim() !== "";
  // The first results are drawn in the keystroke's own frame, with the box (a search deferred behind
  // the box would draw one frame late); the rest come in chunks, stopped by the next keystroke.
  const started = useMemo(() => search.begin(query), [search, query]);
  const [rest, setRest] = useState<{ of: SearchStart; hits: SearchHit[] } | null>(null);
  useEffect(() => {
    if (started.done) return;
    return started.resume((found) => setRest({ of: started, hits: found }));
  }, [started]);
  const hits = rest?.of === started ? rest.hits : started.hits;
  // While the shop's stock is still arriving on this till, a search pausing on its text asks the
  // back-end too: what it finds is stored here and joins the results like the rest.
  useEffect(() => {
    const text = query.trim();
    if (text.length < 2 || !isStillArriving(shopId, "inventory")) return;
    const timer = setTimeout(() => void findInventoryOnServer(shopId, text), SERVER_SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [shopId, query]);
  const [sales, setSales] = useState<SoldLines[]>([]);
  useEffect(() => {
    if (sortMode !== "popular") return;
    void loadSoldLines(shopId).then(setSales);
  }, [sortMode, shopId, catalogue]);
  const popularity = useMemo(
    () => (sortMode === "popular" ? tilePopularity(sales, search.tileIndex, search.linkMap) : undefined),
    [sortMode, sales, search],
  );
  const folderTiles = useMemo(
    () => sortTiles(visibleTilesInFolder(search.tileIndex, folderId), sortMode, popularity),
    [search, folderId, sortMode, popularity],
  );
  // Stock items linked straight to the open folder show beside its tiles.
  const folderItems = useMemo(
    () => (folderId ? getInventoryForTile(folderId, catalogue.items, search.linkMap) : []),
    [folderId, catalogue, search],
  );
  const breadcrumb = useMemo(() => {
    if (!folderId) return [];
    const t = search.tileIndex.byId.get(folderId);
    return t ? [...search.tileIndex.ancestors(folderId), t] : [];
  }, [search, folderId]);

  // A folder that is no longer shown (removed, hidden, deleted) closes.
  useEffect(() => {
    if (!folderId) return;
    const t = search.tileIndex.byId.get(folderId);
    if (!t || !isTileVisible(t)) setFolderId(null);
  }, [search, folderId]);

  const setQuery = useCallback((q: string) => {
    setQueryText(q);
    setShown(PAGE_SIZE);
  }, []);
  const resetView = useCallback(() => {
    setQueryText("");
    setFolderId(null);
    setShown(PAGE_SIZE);
  }, []);
  const chooseSortMode = useCallback((mode: SortMode) => {
    setSortMode(mode);
    writeStored(SORT_KEY, mode);
  }, []);
  const toggleCompact = useCallback(() => {
    setCompact((c) => {
      writeStored(COMPACT_KEY, c ? "0" : "1");
      return !c;
    });
  }, []);
  const showMore = useCallback(() => setShown((n) => n + PAGE_SIZE), []);

  return {
    folderId,
    openFolder: setFolderId,
    query,
    setQuery,
    searching,
    hits,
    shown,
    showMore,
    sortMode,
    chooseSortMode,
    compact,
    toggleCompact,
    folderTiles,
    folderItems,
    breadcrumb,
    resetView,
  };
}
