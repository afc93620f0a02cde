// The tile tree as the folder browser walks it: entries of one folder, the
// searchable list, and a subtree left out.
import { indexTiles, matchesSearch, type Tile, type TileIndex } from "../catalogue";

export type FolderChoice = { id: string | null; name: string; type: "folder" | "item" | "top" };

export const TOP_LEVEL_CHOICE: FolderChoice = { id: null, name: "Top Level", type: "top" };

/** Ids of a tile and everything under it. */
function subtreeIds(index: TileIndex, rootId: string | null | undefined): Set<string> {
  const out = new Set<string>();
  if (!rootId) return out;
  out.add(rootId);
  for (const t of index.byId.values()) if (index.ancestors(t.id).some((a) => a.id === rootId)) out.add(t.id);
  return out;
}

export interface TreeView {
  index: TileIndex;
  /** Folders and (when allowed) items directly in a folder, by `sort_order` then name. */
  entries(folderId: string | null): Tile[];
  /** Every folder and (when allowed) item with its path, sorted by path, filtered by the query. */
  list(query: string): { tile: Tile; path: string }[];
}

export function treeView(tiles: Tile[], opts: { allowItems?: boolean; excludeSubtreeId?: string | null }): TreeView {
  const live = tiles.filter((t) => t.is_active !== false);
  const index = indexTiles(live);
  const excluded = subtreeIds(index, opts.excludeSubtreeId);
  const shown = live.filter((t) => !excluded.has(t.id) && (t.type === "folder" || opts.allowItems));
  const order = (a: Tile, b: Tile) => (a.sort_order ?? 0) - (b.sort_order ?? 0) || a.name.localeCompare(b.name);
  return {
    index,
    entries: (folderId) => shown.filter((t) => (t.parent_id ?? null) === folderId).sort(order),
    list(query) {
      return shown
        .map((tile) => ({ tile, path: index.fullPath(tile.id) }))
        .filter((r) => !query.trim() || matchesSearch(query, [r.path, r.tile.name, r.tile.barcode]))
        .sort((a, b) => a.path.localeCompare(b.path));
    },
  };
}
