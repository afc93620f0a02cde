// The till's tile tree: walks up parent chains (a chain that loops back on
// itself is cut where it closes) and orders a folder's tiles for its layout.

export interface TreeTile {
  id: string;
  name: string;
  parent_id?: string | null;
  sort_order?: number | null;
}

export interface TileTreeIndex<T extends TreeTile> {
  byId: Map<string, T>;
  /** Ancestors from the top, with a cycle cut where it closes. */
  ancestors(id: string): T[];
  /** The ancestors' names from the top, joined by `separator` (" › " unless given). */
  pathOf(id: string, separator?: string): string;
  /** The path, " — " and the name; just the name at top level. */
  displayName(id: string): string;
  /** The ancestors' names and the tile's own, joined by " > ". */
  fullPath(id: string): string;
}

export function indexTileTree<T extends TreeTile>(tiles: Iterable<T>): TileTreeIndex<T> {
  const byId = new Map<string, T>();
  for (const t of tiles) byId.set(t.id, t);
  const cache = new Map<string, T[]>();
  const ancestors = (id: string): T[] => {
    const hit = cache.get(id);
    if (hit) return hit;
    const chain: T[] = [];
    const seen = new Set<string>([id]);
    let parent = byId.get(id)?.parent_id ?? null;
    while (parent && !seen.has(parent)) {
      seen.add(parent);
      const t = byId.get(parent);
      if (!t) break;
      chain.unshift(t);
      parent = t.parent_id ?? null;
    }
    cache.set(id, chain);
    return chain;
  };
  const pathOf = (id: string, separator = " › ") =>
    ancestors(id)
      .map((t) => t.name)
      .join(separator);
  return {
    byId,
    ancestors,
    pathOf,
    displayName(id) {
      const t = byId.get(id);
      if (!t) return "";
      const path = pathOf(id);
      return path ? `${path} — ${t.name}` : t.name;
    },
    fullPath(id) {
      const t = byId.get(id);
      return [...ancestors(id).map((a) => a.name), ...(t ? [t.name] : [])].join(" > ");
    },
  };
}

// ---------------------------------------------------------------------------
// Layout order

const bySortThenName = (a: TreeTile, b: TreeTile) =>
  (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0) || a.name.localeCompare(b.name);

/** Tiles in layout order: by `sort_order`, then by name. */
export function inLayoutOrder<T extends TreeTile>(tiles: readonly T[]): T[] {
  return tiles.slice().sort(bySortThenName);
}

/** A folder needs numbering first when two of its tiles share a `sort_order` or all are 0. */
function needsOrderNormalising(tiles: readonly TreeTile[]): boolean {
  if (tiles.length < 2) return false;
  const seen = new Set<number>();
  let allZero = true;
  for (const t of tiles) {
    const n = Number(t.sort_order) || 0;
    if (n !== 0) allZero = false;
    if (seen.has(n)) return true;
    seen.add(n);
  }
  return allZero;
}

export interface OrderChange {
  id: string;
  sort_order: number;
}

/** Numbers the tiles 0…n−1 in the order given; only the tiles whose number changes are listed. */
function renumber(tiles: readonly TreeTile[]): OrderChange[] {
  const out: OrderChange[] = [];
  tiles.forEach((t, i) => {
    if ((t.sort_order ?? null) !== i) out.push({ id: t.id, sort_order: i });
  });
  return out;
}

/** The numbering that makes a folder's tiles distinct (0…n−1 in layout order), or none when they already are. */
export function normaliseOrder(tiles: readonly TreeTile[]): OrderChange[] {
  return needsOrderNormalising(tiles) ? renumber(inLayoutOrder(tiles)) : [];
}

function withNumbers<T extends TreeTile>(tiles: readonly T[], changes: readonly OrderChange[]): T[] {
  return inLayoutOrder(applyOrder(tiles, changes));
}

/** The changes between two numberings of the same tiles. */
function changesFrom(original: readonly TreeTile[], next: readonly TreeTile[]): OrderChange[] {
  const before = new Map(original.map((t) => [t.id, t.sort_order ?? null]));
  return next.filter((t) => before.get(t.id) !== (t.sort_order ?? null)).map((t) => ({ id: t.id, sort_order: Number(t.sort_order) || 0 }));
}

/**
 * Moves one tile before another among the same tiles and numbers them 0…n−1
 * (numbering them first when they need it).
 */
export function moveBefore(tiles: readonly TreeTile[], movedId: string, targetId: string): OrderChange[] {
  const ordered = withNumbers(tiles, normaliseOrder(tiles));
  const moved = ordered.find((t) => t.id === movedId);
  if (!moved || movedId === targetId || !ordered.some((t) => t.id === targetId)) return [];
  const rest = ordered.filter((t) => t.id !== movedId);
  rest.splice(
    rest.findIndex((t) => t.id === targetId),
    0,
    moved,
  );
  return changesFrom(
    tiles,
    rest.map((t, i) => ({ ...t, sort_order: i })),
  );
}

/**
 * Swaps a tile's `sort_order` with its neighbour before (-1) or after (+1) it
 * in layout order (numbering the tiles first when they need it).
 */
export function swapWithNeighbour(tiles: readonly TreeTile[], id: string, direction: -1 | 1): OrderChange[] {
  const ordered = withNumbers(tiles, normaliseOrder(tiles));
  const i = ordered.findIndex((t) => t.id === id);
  const j = i + direction;
  if (i < 0 || j < 0 || j >= ordered.length) return [];
  const a = ordered[i].sort_order;
  const b = ordered[j].sort_order;
  const next = ordered.map((t, k) => (k === i ? { ...t, sort_order: b } : k === j ? { ...t, sort_order: a } : t));
  return changesFrom(tiles, next);
}

/** Applies order changes to a list of tiles (new objects only for the changed ones). */
export function applyOrder<T extends TreeTile>(tiles: readonly T[], changes: readonly OrderChange[]): T[] {
  if (!changes.length) return tiles.slice();
  const next = new Map(changes.map((c) => [c.id, c.sort_order]));
  return tiles.map((t) => (next.has(t.id) ? { ...t, sort_order: next.get(t.id)! } : t));
}
