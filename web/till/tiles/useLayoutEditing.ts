// "Edit layout": dragging a tile onto another puts it in front, and "Move Up" /
// "Move Down" swap neighbours; each change is saved as the tiles' sort order.
import { useCallback, useEffect, useMemo, useState } from "react";
import { moveBefore, normaliseOrder, swapWithNeighbour } from "../../shared/tileTree";
import type { Tile } from "../../stock/catalogue";
import { saveTileOrder } from "./tileActions";
import type { LayoutEditing } from "./TileButtons";

export interface LayoutEditor {
  editing: boolean;
  start: () => void;
  stop: () => void;
  /** The grid's drag handlers while editing, else null. */
  layout: LayoutEditing | null;
  move: (tileId: string, step: -1 | 1) => void;
}

export function useLayoutEditing(shopId: string, folderTiles: Tile[], canArrange: boolean, reload: () => Promise<void>): LayoutEditor {
  const [editing, setEditing] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);

  useEffect(() => {
    if (!canArrange) setEditing(false);
  }, [canArrange]);

  const arrange = useCallback(
    async (changes: { id: string; sort_order: number }[]) => {
      if (!changes.length) return;
      await saveTileOrder(shopId, changes);
      await reload();
    },
    [shopId, reload],
  );

  const start = useCallback(() => {
    setEditing(true);
    void arrange(normaliseOrder(folderTiles));
  }, [arrange, folderTiles]);
  const stop = useCallback(() => setEditing(false), []);
  const move = useCallback(
    (tileId: string, step: -1 | 1) => void arrange(swapWithNeighbour(folderTiles, tileId, step)),
    [arrange, folderTiles],
  );

  const layout: LayoutEditing | null = useMemo(
    () =>
      editing
        ? {
            dragging,
            onDragStart: (t) => setDragging(t.id),
            onDragEnd: () => setDragging(null),
            onDropOn: (target) => {
              if (dragging) void arrange(moveBefore(folderTiles, dragging, target.id));
              setDragging(null);
            },
          }
        : null,
    [editing, dragging, folderTiles, arrange],
  );

  return { editing, start, stop, layout, move };
}
