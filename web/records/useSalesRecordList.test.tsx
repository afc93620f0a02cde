import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { DEFAULT_SORT } from "./salesRecords";
import { useSalesRecordList, type SalesRecordListInput } from "./useSalesRecordList";

const range = { label: "This Year", start: new Date(2026, 0, 1), end: new Date(2026, 11, 31, 23, 59, 59, 999) };
// More sales than a new search finds before its list is drawn; every third one by Alex.
const loaded = Array.from(
  { length: 400 },
  (_, i) =>
    ({
      id: `t${i}`,
      shop_id: "shop",
      type: "sale",
      receipt_number: `RCP${String(i).padStart(4, "0")}`,
      created_at: new Date(2026, 5, 1, 0, i).toISOString(),
      staff_name: ["Alex", "Sam", "Jo"][i % 3],
      items: [],
    }) as StoredTransaction,
);
const byAlex = loaded.filter((t) => t.staff_name === "Alex").sort((a, b) => b.created_at!.localeCompare(a.created_at!));
const input: SalesRecordListInput = {
  shopId: null,
  search: "",
  tradeOnly: false,
  loaded,
  gone: new Set(),
  range,
  order: DEFAULT_SORT,
  scanned: null,
};

describe("the sales records' list under a search", () => {
  it("shows the first rows at once, the rest a moment later, and gives the whole list to an export at once", async () => {
    const { result, rerender } = renderHook((props: SalesRecordListInput) => useSalesRecordList(props), { initialProps: input });
    expect(result.current.rows).toHaveLength(400);
    rerender({ ...input, search: "ALEX" });
    const first = result.current.rows.map((t) => t.id);
    expect(first.length).toBeLessThan(byAlex.length);
    expect(first).toEqual(byAlex.slice(0, first.length).map((t) => t.id));
    let all: StoredTransaction[] = [];
    act(() => {
      all = result.current.allRows();
    });
    expect(all.map((t) => t.id)).toEqual(byAlex.map((t) => t.id));
    expect(result.current.rows.map((t) => t.id)).toEqual(byAlex.map((t) => t.id));

    rerender({ ...input, search: "sa" });
    await waitFor(() => expect(result.current.rows).toHaveLength(loaded.filter((t) => t.staff_name === "Sam").length), { timeout: 5000 });
  });
});
