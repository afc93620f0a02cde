// Keys for the drawn rows of a windowed list that keep the browser's rows
// across a search. A row keyed by its item is made anew whenever another item
// comes into view, and a search can bring a whole screen of them; a row keyed
// by its place writes every row below a dropped item again. Here an item still
// in view keeps its row's key, and an item new to the view takes the key of a
// row whose item has left it: the browser keeps its boxes and only the texts
// change. Any keys serve the list right as long as they differ within one
// drawing: these only decide which rows the browser may keep.

/**
 * A function giving the key of `rows[index]`, called for each drawn row in order (index after
 * index) at each drawing: a call that does not follow the last one (another array, or not the
 * next index) starts a new drawing. `ahead` is how many rows past the first drawn row are looked at
 * to tell which items stay in view, at least as many as the last drawing drew.
 */
export function rowSlots<T>(idOf: (row: T) => string, ahead = 64): (rows: readonly T[], index: number) => number {
  let shown = new Map<string, number>();
  let drawing: { rows: readonly T[]; last: number; keys: Map<string, number>; used: Set<number>; free: number[] } | null = null;
  let fresh = 0;
  return (rows, index) => {
    if (!drawing || drawing.rows !== rows || index !== drawing.last + 1) {
      if (drawing) shown = drawing.keys;
      const staying = new Set<string>();
      const end = Math.min(rows.length, index + Math.max(ahead, shown.size));
      for (let i = index; i < end; i++) staying.add(idOf(rows[i]));
      const free = [...shown].filter(([id]) => !staying.has(id)).map(([, key]) => key);
      drawing = { rows, last: index, keys: new Map(), used: new Set(), free };
    }
    drawing.last = index;
    const { keys, used, free } = drawing;
    const id = idOf(rows[index]);
    let key = keys.get(id) ?? shown.get(id);
    if (key === undefined || used.has(key)) {
      while (free.length && used.has(free[0])) free.shift();
      key = free.shift() ?? fresh++;
    }
    // Keys once given out are never given out fresh again.
    fresh = Math.max(fresh, key + 1);
    used.add(key);
    keys.set(id, key);
    return key;
  };
}
