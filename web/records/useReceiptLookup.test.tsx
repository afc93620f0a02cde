import "fake-indexeddb/auto";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { useReceiptLookup } from "./useReceiptLookup";
import { useSalesRecordLinks } from "./useSalesRecordLinks";

const SHOP = "shop-a";
const sale = (id: string, receipt: string, total: number) =>
  ({
    id,
    shop_id: SHOP,
    type: "sale",
    receipt_number: receipt,
    total_amount: total,
    created_at: "2026-12-17T10:00:00Z",
  }) as StoredTransaction;
const c4f9 = sale("f9", "RCP-261217-c4f9", 99.99);
const c4a1 = sale("a1", "RCP-261217-c4a1", 11.11);

const env = useFakeBackend();

beforeEach(async () => {
  await db.transactions.clear();
});

/** The page's lookup; with `link`, the page opened at that address, as a link from elsewhere opens it. */
function lookupOn(loaded: StoredTransaction[], link?: string) {
  const setSelected = vi.fn();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <MemoryRouter initialEntries={[link ?? "/sales-records"]}>{children}</MemoryRouter>
  );
  const hook = renderHook(
    () => {
      const found = useReceiptLookup({
        shopId: SHOP,
        loaded,
        scanned: null,
        search: "",
        setSearch: () => undefined,
        setScanned: () => undefined,
        setSelected,
        searchBox: { current: null },
        showScan: () => undefined,
      });
      useSalesRecordLinks({ shopId: SHOP, setSearch: () => undefined, setSelected, lookup: found.lookup });
      return found;
    },
    { wrapper },
  );
  return { hook, setSelected };
}

describe("a receipt number typed or scanned on the sales records", () => {
  // Two numbers that differ only in their last characters: the one typed is opened, never its neighbour.
  it.each([
    ["both in the period, the neighbour listed first", [c4f9, c4a1], [], "RCP-261217-c4a1", "a1"],
    ["both in the period, scanned without hyphens", [c4f9, c4a1], [], "RCP261217C4A1", "a1"],
    ["only the neighbour in the period, the sale on the back-end", [c4f9], [c4a1], "RCP261217C4A1", "a1"],
    ["the neighbour in the period", [c4a1, c4f9], [], "RCP-261217-c4f9", "f9"],
  ])("%s: %s opens exactly that sale", async (_case, loaded, remote, code, opened) => {
    env.fake.seed("transactions", remote);
    const { hook, setSelected } = lookupOn(loaded);
    await act(() => hook.result.current.lookup(code));
    expect(setSelected).toHaveBeenCalledTimes(1);
    expect(setSelected.mock.calls[0][0]).toMatchObject({ id: opened });
    expect(hook.result.current.choice).toBeNull();
  });

  it("offers close numbers as a list when no sale has the number, and opens only the one chosen", async () => {
    const { hook, setSelected } = lookupOn([c4f9, c4a1]);
    await act(() => hook.result.current.lookup("RCP-261217-c4a7"));
    expect(setSelected).not.toHaveBeenCalled();
    expect(hook.result.current.choice?.sales.map((s) => s.id).sort()).toEqual(["a1", "f9"]);
    expect(hook.result.current.choice?.intro).toMatch(/No sale has receipt RCP-261217-c4a7/);
    act(() => hook.result.current.choose(c4a1));
    expect(setSelected.mock.calls[0][0]).toMatchObject({ id: "a1" });
    expect(hook.result.current.choice).toBeNull();
  });

  it.each([
    ["the sale is on the back-end", [c4a1], "RCP-261217-c4a1", "a1"],
    ["a near number", [c4f9, c4a1], "RCP-261217-c4a7", null],
  ])("a link naming a receipt, %s: opens exactly that sale, or offers the close ones as a list", async (_case, remote, code, opened) => {
    env.fake.seed("transactions", remote);
    const { hook, setSelected } = lookupOn([], `/sales-records?receipt=${encodeURIComponent(code)}`);
    if (opened) {
      await waitFor(() => expect(setSelected).toHaveBeenCalledTimes(1));
      expect(setSelected.mock.calls[0][0]).toMatchObject({ id: opened });
      expect(hook.result.current.choice).toBeNull();
    } else {
      await waitFor(() => expect(hook.result.current.choice?.sales.map((s) => s.id).sort()).toEqual(["a1", "f9"]));
      expect(setSelected).not.toHaveBeenCalled();
    }
  });
});
