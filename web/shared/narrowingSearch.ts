// Typing one more letter into a search box only narrows its results: every
// row that matches "iphone 13" matched "iphone 1". A list filtered at each
// keystroke can then look only through the rows it showed a moment ago
// instead of the whole list. The rows' search texts are read once per list
// into a plain array of strings: scanning that is many times faster than
// reading a property of each of 20,000 row objects.

/** Whether every row matching the words `next` matches `previous` too: each earlier word lies inside a later one. */
export function narrows(previous: readonly string[], next: readonly string[]): boolean {
  return previous.every((old) => next.some((word) => word.includes(old)));
}

/**
 * A filter that keeps the rows whose search text (`keyOf`) contains every
 * word, in their order. It remembers its last answer, so a narrower search of
 * the same rows (the same array) starts from the rows kept last time. When
 * every row matches (the first letters of most queries) the rows themselves
 * come back, so nothing of the size of the list is built for them.
 */
export function narrowingFilter<T>(keyOf: (row: T) => string) {
  let keyed: { rows: readonly T[]; keys: string[] } | null = null;
  // The positions of the rows kept, in a typed array: a list of 100,000 numbers
  // grown one push at a time costs several times the scan itself.
  let last: { rows: readonly T[]; words: readonly string[]; kept: Int32Array } | null = null;
  return (rows: readonly T[], words: readonly string[]): readonly T[] => {
    if (keyed?.rows !== rows) keyed = { rows, keys: rows.map(keyOf) };
    const keys = keyed.keys;
    if (!words.length) {
      last = null;
      return rows;
    }
    const from = last && last.rows === rows && narrows(last.words, words) ? last.kept : null;
    const kept = new Int32Array(from ? from.length : keys.length);
    let count = 0;
    const total = from ? from.length : keys.length;
    for (let n = 0; n < total; n++) {
      const i = from ? from[n] : n;
      const key = keys[i];
      let match = true;
      for (let w = 0; w < words.length; w++) {
        if (!key.includes(words[w])) {
          match = false;
          break;
        }
      }
      if (match) kept[count++] = i;
    }
    last = { rows, words, kept: kept.subarray(0, count) };
    return keptRows(rows, kept, count);
  };
}

/**
 * The rows at the first `count` positions of `kept` (in the order given), built
 * in one go; all of them (every row kept) are the rows themselves, not a copy.
 */
export function keptRows<T>(rows: readonly T[], kept: Int32Array, count: number): readonly T[] {
  if (count === rows.length) return rows;
  const out = new Array<T>(count);
  for (let n = 0; n < count; n++) out[n] = rows[kept[n]];
  return out;
}
