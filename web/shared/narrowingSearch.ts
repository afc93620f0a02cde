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
 * the same rows (the same array) starts from the rows kept last time.
 */
export function narrowingFilter<T>(keyOf: (row: T) => string) {
  let keyed: { rows: readonly T[]; keys: string[] } | null = null;
  let last: { rows: readonly T[]; words: readonly string[]; kept: number[] } | null = null;
  return (rows: readonly T[], words: readonly string[]): readonly T[] => {
    if (keyed?.rows !== rows) keyed = { rows, keys: rows.map(keyOf) };
    const keys = keyed.keys;
    if (!words.length) {
      last = null;
      return rows;
    }
    const kept: number[] = [];
    const look = (i: number) => {
      const key = keys[i];
      for (const w of words) if (!key.includes(w)) return;
      kept.push(i);
    };
    if (last && last.rows === rows && narrows(last.words, words)) for (const i of last.kept) look(i);
    else for (let i = 0; i < keys.length; i++) look(i);
    last = { rows, words, kept };
    return kept.map((i) => rows[i]);
  };
}
