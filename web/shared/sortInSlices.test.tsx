import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { sortInSlices, withRowsPlaced } from "./sortInSlices";
import { SORT_AT_ONCE_ROWS, useSortedRows } from "./useSortedRows";

type Row = { id: number; key: number };
const byKey = (a: Row, b: Row) => a.key - b.key;
// Few keys, many ties: a merge that broke the order of equal rows would show.
const rowsOf = (n: number): Row[] => Array.from({ length: n }, (_, id) => ({ id, key: (id * 7919) % 97 }));
const ids = (rows: readonly Row[]) => rows.map((r) => r.id);

describe("sorting in slices", () => {
  it("gives the order of a plain stable sort over runs of uneven length, or nothing once unwanted", async () => {
    // In order already but for one row late in the list: runs in order are copied, the one out of order merged.
    const nearlySorted = [...rowsOf(9_000)].sort(byKey);
    nearlySorted.splice(8_500, 0, ...nearlySorted.splice(100, 1));
    for (const rows of [...[0, 1, 2_048, 5_000].map(rowsOf), nearlySorted]) {
      expect(ids((await sortInSlices(rows, byKey, () => true))!)).toEqual(ids([...rows].sort(byKey)));
    }
    expect(await sortInSlices(rowsOf(5_000), byKey, () => false)).toBeNull();
  });

  it("puts changed, new and removed rows of a sorted list in their places, after their equals", () => {
    const before = rowsOf(300);
    const sorted = [...before].sort(byKey);
    const moved = { ...before[10], key: 50 };
    const added = { id: 900, key: 3 };
    const next = [...before.slice(0, 10), moved, ...before.slice(11, 200), ...before.slice(201), added];
    // Each new row after the rows equal to it.
    const expected = [...next.filter((r) => r !== moved && r !== added), moved, added].sort(byKey);
    expect(ids(withRowsPlaced(before, sorted, next, byKey)!)).toEqual(ids(expected));
    expect(withRowsPlaced(before, sorted, next, byKey, 1)).toBeNull();
  });
});

describe("useSortedRows", () => {
  it("sorts a long list in slices, keeping the last order meanwhile, then places a changed row at once", async () => {
    const long = rowsOf(SORT_AT_ONCE_ROWS * 3 + 1);
    const first = [...long.slice(0, 50)].sort(byKey);
    const { result, rerender } = renderHook(({ rows }) => useSortedRows(rows, byKey), { initialProps: { rows: long.slice(0, 50) } });
    expect(ids(result.current)).toEqual(ids(first));

    rerender({ rows: long });
    expect(result.current).toEqual(first);
    await waitFor(() => expect(result.current).toHaveLength(long.length));
    expect(ids(result.current)).toEqual(ids([...long].sort(byKey)));

    const changed = long.map((r) => (r.id === 5 ? { ...r, key: 96 } : r));
    rerender({ rows: changed });
    await waitFor(() => expect(result.current).toContain(changed[5]));
    expect(ids(result.current)).toEqual(ids([...changed.filter((r) => r.id !== 5), changed[5]].sort(byKey)));
  });
});
