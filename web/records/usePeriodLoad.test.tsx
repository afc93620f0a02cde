import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { usePeriodLoad } from "./usePeriodLoad";

const online = vi.hoisted(() => ({ value: false }));
const loads = vi.hoisted(() => ({ calls: [] as { localOnly?: boolean }[] }));

vi.mock("../data/storage", async (real) => ({ ...(await real<object>()), isOnline: () => online.value }));
vi.mock("../data/syncPull", () => ({ pullRecentTransactions: vi.fn() }));
vi.mock("../data/useShopDataRefresh", () => ({ useShopDataRefresh: () => undefined }));
vi.mock("../transactions/transactionLoading", () => ({
  loadTransactionsMerged: vi.fn(async (_shop: string, _range: unknown, options: { localOnly?: boolean }) => {
    loads.calls.push(options);
    return {
      transactions: [{ id: options.localOnly ? "local" : "merged" }],
      pendingLocalCount: 0,
      source: options.localOnly ? "local" : "server",
    };
  }),
}));

const range = { start: new Date(2026, 0, 1), end: new Date(2026, 11, 31, 23, 59, 59, 999) };

describe("a records page's period", () => {
  beforeEach(() => {
    loads.calls = [];
  });

  it.each([
    [false, ["local"], "local"],
    [true, ["local", "merged"], "merged"],
  ])("online %s: reads %j and shows the %s rows", async (isOn, passes, shown) => {
    online.value = isOn;
    const { result } = renderHook(() => usePeriodLoad("shop", range, { tag: "Test" }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    await waitFor(() => expect(result.current.transactions.map((t) => t.id)).toEqual([shown]));
    expect(loads.calls.map((o) => (o.localOnly ? "local" : "merged"))).toEqual(passes);
  });

  it.each([
    // Offline the caller is handed the period to read; online, the back-end's rows once they come.
    [false, [], [], { start: range.start.getTime(), end: range.end.getTime() }],
    [true, ["merged"], ["merged"], null],
  ])("online %s, this device's rows left to the caller: reads %j and shows %j", async (isOn, passes, shown, toRead) => {
    online.value = isOn;
    const { result } = renderHook(() => usePeriodLoad("shop", range, { tag: "Test", localRowsByCaller: true }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    await waitFor(() => expect(result.current.transactions.map((t) => t.id)).toEqual(shown));
    expect(loads.calls.map((o) => (o.localOnly ? "local" : "merged"))).toEqual(passes);
    expect(result.current.localRead && { start: result.current.localRead.start, end: result.current.localRead.end }).toEqual(toRead);
  });
});
