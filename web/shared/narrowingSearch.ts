// Typing one more letter into a search box only narrows its results: every
// row that matches "iphone 13" matched "iphone 1". A list filtered at each
// keystroke can then look only through the rows it showed a moment ago
// instead of the whole list.

/** Whether every row matching the words `next` matches `previous` too: each earlier word lies inside a later one. */
export function narrows(previous: readonly string[], next: readonly string[]): boolean {
  return previous.every((old) => next.some((word) => word.includes(old)));
}

/**
 * A filter by search words that remembers its last answer. `matches` must be
 * a pure test of every word against a row, so that a narrower search of the
 * same rows (under the same other conditions, `context`) can start from the
 * rows kept last time.
 */
export function narrowingFilter<T>(matches: (row: T, words: readonly string[]) => boolean) {
  let last: { rows: readonly T[]; context: unknown; words: readonly string[]; kept: T[] } | null = null;
  return (rows: readonly T[], words: readonly string[], context: unknown = null): T[] => {
    const from = last && last.rows === rows && last.context === context && narrows(last.words, words) ? last.kept : rows;
    const kept = words.length ? from.filter((row) => matches(row, words)) : [...from];
    last = { rows, context, words, kept };
    return kept;
  };
}
