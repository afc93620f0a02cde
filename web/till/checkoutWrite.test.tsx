// "Confirm Sale" shows the receipt choice only once the sale is stored on this
// device; a write that fails records nothing and leaves the basket to try again.
import "fake-indexeddb/auto";
import { act, renderHook } from "@testing-library/react";
import { db, durableDb } from "../data/testing/storage";
import { computeBasketTotals } from "../sale/basket";
import { EMPTY_BASKET } from "./basketReducer";
import { NOT_SAVED } from "../sale/sale";
import { serviceLine } from "../sale/testing/serviceLine";
import { SALE_COVER_AFTER_MS, useCheckout, type CheckoutOptions } from "./useCheckout";
import type { CheckoutPromo } from "./useCheckoutPromo";

const SHOP = "5e3d0000-0000-4000-8000-0000000000c2";
const promo = { applied: null, receiptPromo: null, fireRules: () => undefined, opened: () => undefined, reset: () => undefined };

function till() {
  const state = { ...EMPTY_BASKET, basket: [serviceLine("svc-1", "Screen repair", 12.34)] };
  const o: CheckoutOptions = {
    shopId: SHOP,
    staff: { id: "st-1", name: "Alex Morgan" },
    basket: state,
    totals: computeBasketTotals(state.basket, null, 0, null, 20),
    vatRate: 20,
    settings: null,
    money: (n) => `£${n.toFixed(2)}`,
    itemsById: new Map(),
    gatewaysConfigured: false,
    gateways: [],
    promo: promo as CheckoutPromo,
    showToast: vi.fn(),
    clearToast: vi.fn(),
    reloadLocal: () => Promise.resolve(),
    onSaleCompleted: vi.fn(),
    onSaleMissing: vi.fn(),
  };
  const hook = renderHook(() => useCheckout(o));
  act(() => hook.result.current.chooseMethod("card"));
  return { ...hook, o };
}

/** Holds the sale's local transaction until `release`, then lets it run (or fail). */
function holdSaleWrite(outcome: "commit" | "fail") {
  const database = durableDb();
  const real = database.transaction.bind(database) as (...args: unknown[]) => Promise<unknown>;
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  vi.spyOn(database, "transaction").mockImplementation(((...args: unknown[]) =>
    // Dexie's transaction has overloads that no single stand-in matches; this one only delays the real call.
    gate.then(() => (outcome === "commit" ? real(...args) : Promise.reject(new Error("QuotaExceededError"))))) as never);
  return release;
}

beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  for (const k of ["log", "warn", "error"] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("completing a sale", () => {
  it.each([
    { outcome: "commit" as const, receipt: true, rows: 1 },
    { outcome: "fail" as const, receipt: false, rows: 0 },
  ])("holds the cover until the write is done, then shows what came of it ($outcome)", async ({ outcome, receipt, rows }) => {
    const t = till();
    const release = holdSaleWrite(outcome);
    let done!: Promise<void>;
    act(() => {
      done = t.result.current.confirmSale();
    });
    // The write has not committed: no receipt choice, and once the write keeps staff waiting, the cover.
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(t.result.current.pendingReceipt).toBeNull();
    expect(t.result.current.saleRunning()).toBe(true);
    await act(() => new Promise((r) => setTimeout(r, SALE_COVER_AFTER_MS)));
    expect(t.result.current.saleStatus).not.toBeNull();
    expect(t.result.current.pendingReceipt).toBeNull();
    expect(t.o.onSaleCompleted).not.toHaveBeenCalled();
    release();
    await act(() => done);
    expect(t.result.current.saleStatus).toBeNull();
    expect(t.result.current.pendingReceipt !== null).toBe(receipt);
    expect((t.o.onSaleCompleted as ReturnType<typeof vi.fn>).mock.calls.length).toBe(receipt ? 1 : 0);
    expect(await db.transactions.count()).toBe(rows);
    if (!receipt) {
      expect(t.o.showToast).toHaveBeenCalledWith(NOT_SAVED, "error", expect.any(Number));
      // Nothing was recorded: the same checkout may be confirmed again.
      expect(t.result.current.canConfirm).toBe(true);
      expect(t.result.current.saleRunning()).toBe(false);
    } else {
      expect(t.o.showToast).toHaveBeenCalledWith(expect.stringContaining("Sale saved. Receipt: RCP-"), "info", 6000);
    }
  });
});
