import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { scanBurst } from "../shared/testing/scanBurst";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { TillRefundPanel } from "./TillRefundPanel";

const SHOP = "shop-a";
useFakeBackend((f) => f.table("transactions").table("inventory").table("stock_batches").table("stock_audit_log"));
Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });
const money = (n: number) => `£${n.toFixed(2)}`;

function panel(onReceipt: (p: PendingReceipt) => void, showToast = vi.fn()) {
  return render(
    <TillRefundPanel
      shopId={SHOP}
      settings={{ return_reasons: ["Customer changed mind"] }}
      staff={{ id: "st1", name: "Mia Berg" }}
      vatRate={20}
      money={money}
      showToast={showToast}
      onReceipt={onReceipt}
      onClose={() => undefined}
    />,
  );
}

const charger = { id: "a", name: "Charger", qty: 1, unit_price: 15, line_total: 15 };
/** Yesterday's sale on this device. */
const storeSale = (extra: Record<string, unknown>) =>
  seedTable("transactions").put({
    id: "s1",
    shop_id: SHOP,
    type: "sale",
    receipt_number: "RCP-261215-0a1b",
    created_at: "2026-12-15T16:00:00.000Z",
    ...extra,
  });

describe("the till's refund mode", () => {
  it("refunds one line of yesterday's offline sale found by its receipt and offers the refund receipt", async () => {
    await storeSale({
      total_amount: 35,
      tax_rate: 20,
      payment_method: "cash",
      items: [charger, { id: "b", name: "Cable", qty: 2, unit_price: 10, line_total: 20 }],
      _syncStatus: "pending",
      _localOnly: true,
    });
    const onReceipt = vi.fn();
    const toast = vi.fn();
    const first = panel(onReceipt, toast);
    await screen.findByTestId("till-refund-recent");
    // The pointer to where every past sale is found names the page and leads to it.
    expect(screen.getByRole("link", { name: "Sales Records" })).toHaveAttribute("href", "/sales-records");
    fireEvent.change(screen.getByLabelText("Receipt number"), { target: { value: "RCP2612150A1B" } });
    fireEvent.click(screen.getByTestId("till-refund-lookup"));
    await screen.findByText("Process refund");
    // The sale's date, and each line's unit price, units sold and units left.
    expect(screen.getByTestId("till-refund-summary")).toHaveTextContent(
      /Original ReceiptRCP-261215-0a1bDate15\/12\/2026, \d\d:\d\dOriginal Total£35\.00/,
    );
    expect(screen.getAllByTestId("tx-line-facts").map((f) => f.textContent)).toEqual([
      "£15.00 each · Sold 1 · Qty left 1",
      "£10.00 each · Sold 2 · Qty left 2",
    ]);
    fireEvent.click(screen.getByRole("checkbox", { name: "Charger" }));
    fireEvent.click(screen.getByRole("button", { name: "Fewer Cable" }));
    fireEvent.change(screen.getByLabelText("Refund Reason *"), { target: { value: "Customer changed mind" } });
    // The till is left and opened again: the refund being keyed comes back as it was.
    first.unmount();
    panel(onReceipt, toast);
    await screen.findByText("Process refund");
    expect(screen.getByLabelText("Refund Reason *")).toHaveValue("Customer changed mind");
    fireEvent.click(screen.getByRole("button", { name: "Confirm Refund (£10.00)" }));
    await waitFor(() => expect(onReceipt).toHaveBeenCalled());
    const pending = onReceipt.mock.calls[0][0] as PendingReceipt;
    expect(pending).toMatchObject({ kind: "refund", totalLabel: "£10.00", transactionIds: [], drawer: true });
    expect(pending.receiptData.lines).toEqual(
      expect.arrayContaining([
        { label: "Original Receipt", value: "RCP-261215-0a1b" },
        { label: "Paid to customer", value: "£10.00" },
      ]),
    );
    expect(toast.mock.calls[0][0]).toMatch(/^Refund processed: RCP-\S+ — choose receipt option below\. \(saved offline\)$/);
    expect(pending.notice).toBeUndefined();
    const refund = (await db.transactions.where("type").equals("refund").toArray())[0];
    expect(refund).toMatchObject({ total_amount: -10, original_transaction_id: "s1", _syncStatus: "pending" });
    expect(sessionStorage.getItem("halvorine-pos-refund-draft")).toBeNull();
  });

  it("forgets the receipt when the panel is closed with its ✕: the next refund starts from the list", async () => {
    await storeSale({ total_amount: 15, tax_rate: 20, payment_method: "cash", items: [charger] });
    const first = panel(vi.fn());
    await screen.findByTestId("till-refund-recent");
    fireEvent.change(screen.getByLabelText("Receipt number"), { target: { value: "RCP-261215-0a1b" } });
    fireEvent.click(screen.getByTestId("till-refund-lookup"));
    await screen.findByText("Process refund");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    first.unmount();
    panel(vi.fn());
    await screen.findByTestId("till-refund-recent");
    expect(screen.queryByText("Process refund")).toBeNull();
    expect(screen.getByLabelText("Receipt number")).toHaveValue("");
    expect(sessionStorage.getItem("halvorine-pos-refund-draft")).toBeNull();
  });

  it("says so when nothing of the receipt is left to refund, or the receipt is unknown", async () => {
    await seedTable("transactions").bulkPut([
      {
        id: "s1",
        shop_id: SHOP,
        type: "sale",
        receipt_number: "R-1",
        created_at: "2026-12-15T16:00:00.000Z",
        total_amount: 5,
        items: [{ id: "a", name: "A", qty: 1, line_total: 5 }],
      },
      {
        id: "r1",
        shop_id: SHOP,
        type: "refund",
        receipt_number: "R-2",
        created_at: "2026-12-15T17:00:00.000Z",
        total_amount: -5,
        original_transaction_id: "s1",
        items: [{ id: "a", name: "A", qty: 1, line_total: 5 }],
      },
    ]);
    panel(vi.fn());
    await screen.findByTestId("till-refund-recent");
    const lookUp = async (code: string, text: string) => {
      fireEvent.change(screen.getByLabelText("Receipt number"), { target: { value: code } });
      fireEvent.click(screen.getByTestId("till-refund-lookup"));
      await screen.findByText(text);
    };
    await lookUp("R-1", "All items on this receipt have already been refunded.");
    await lookUp("R-2", "Cannot refund a refund.");
    await lookUp("R-9", "Receipt not found: R-9");
  });

  it("tells staff to refund a card refund on the card terminal", async () => {
    await storeSale({ total_amount: 15, payment_method: "card", items: [charger] });
    const onReceipt = vi.fn();
    const toast = vi.fn();
    panel(onReceipt, toast);
    fireEvent.change(await screen.findByLabelText("Receipt number"), { target: { value: "RCP-261215-0a1b" } });
    fireEvent.click(screen.getByTestId("till-refund-lookup"));
    await screen.findByText("Process refund");
    fireEvent.change(screen.getByLabelText("Refund Reason *"), { target: { value: "Customer changed mind" } });
    fireEvent.change(screen.getByLabelText("Refund Method"), { target: { value: "card" } });
    fireEvent.click(screen.getByRole("button", { name: "Confirm Refund (£15.00)" }));
    await waitFor(() => expect(onReceipt).toHaveBeenCalled());
    const notice =
      "Card refund: now refund £15.00 to the customer's card on the card terminal. The till does not send refunds to the terminal.";
    expect((onReceipt.mock.calls[0][0] as PendingReceipt).notice).toBe(notice);
    expect(toast.mock.calls[0][0]).toContain(notice);
  });

  it("refunds a free-text line without a receipt", async () => {
    const onReceipt = vi.fn();
    panel(onReceipt);
    fireEvent.click(screen.getByTestId("till-manual-refund-open"));
    fireEvent.click(screen.getByRole("button", { name: "Add line" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a description and amount for the manual line.");
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Service credit" } });
    // Text that is not plainly an amount of money is refused and the field says why.
    for (const typed of ["1e9", "0x10"]) {
      fireEvent.change(screen.getByLabelText("Amount"), { target: { value: typed } });
      expect(screen.getByTestId("manual-refund-amount-error")).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: "Add line" }));
      expect(screen.queryByText("Manual line (no stock)")).toBeNull();
    }
    fireEvent.change(screen.getByLabelText("Amount"), { target: { value: "7.50" } });
    fireEvent.click(screen.getByRole("button", { name: "Add line" }));
    fireEvent.click(screen.getByRole("button", { name: "More Service credit" }));
    fireEvent.change(screen.getByLabelText("Refund Reason *"), { target: { value: "Customer changed mind" } });
    fireEvent.click(screen.getByRole("button", { name: "Confirm Manual Refund (£15.00)" }));
    await waitFor(() => expect(onReceipt).toHaveBeenCalled());
    const refund = (await db.transactions.where("type").equals("refund").toArray())[0];
    expect(refund).toMatchObject({ total_amount: -15, original_transaction_id: null, notes: "Manual refund (no original receipt)" });
    expect((onReceipt.mock.calls[0][0] as PendingReceipt).receiptData.lines).toEqual(
      expect.arrayContaining([{ label: "Type", value: "Manual refund (no original receipt)" }]),
    );
  });

  describe("with a scanner", () => {
    afterEach(() => vi.useRealTimers());
    /** A scanner's burst into whatever has focus. */
    const scan = (code: string) => scanBurst(code, document.activeElement ?? document.body);
    const CASE = "5e3d0000-0000-4000-8000-0000000000c1";
    async function stock() {
      await seedTable("inventory").bulkPut([
        {
          id: CASE,
          shop_id: SHOP,
          item_name: "Phone case",
          barcode: "5012345000035",
          category: "Cases",
          cost_price: 2,
          retail_price: 12.5,
          stock_level: 3,
        },
        {
          id: "other",
          shop_id: SHOP,
          item_name: "Phone case XL",
          barcode: null,
          category: "Cases",
          cost_price: 2,
          retail_price: 14,
          stock_level: 1,
        },
      ]);
      await seedTable("posServices").bulkPut([
        { id: "f1", shop_id: SHOP, parent_id: null, type: "folder", name: "Accessories", price: null, sort_order: 0 },
        { id: "t1", shop_id: SHOP, parent_id: "f1", type: "item", name: "Cases", price: 12.5, sort_order: 0 },
      ]);
      await seedTable("inventoryPosServices").bulkPut([
        { id: "l1", shop_id: SHOP, inventory_id: CASE, pos_service_id: "t1" },
        { id: "l2", shop_id: SHOP, inventory_id: "other", pos_service_id: "t1" },
      ]);
    }

    it("takes a scanned receipt into the lookup and starts its refund", async () => {
      await storeSale({ total_amount: 15, items: [charger] });
      panel(vi.fn());
      await screen.findByTestId("till-refund-recent");
      vi.useFakeTimers({ toFake: ["Date"] });
      scan("RCP2612150A1B");
      await screen.findByText("Process refund");
      expect(screen.getByRole("checkbox", { name: "Charger" })).toBeChecked();
    });

    it("links a scanned product, priced on the keypad, and a faulty one comes back to the audit only", async () => {
      await stock();
      const onReceipt = vi.fn();
      panel(onReceipt);
      fireEvent.click(screen.getByTestId("till-manual-refund-open"));
      vi.useFakeTimers({ toFake: ["Date"] });
      scan("5012345000035");
      await screen.findByTestId("price-keypad");
      vi.useRealTimers();
      fireEvent.click(screen.getByTestId("price-keypad-confirm"));
      expect(screen.getByText("Linked · Replenish stock")).toBeInTheDocument();
      fireEvent.click(screen.getByRole("radio", { name: /Faulty — no restock/ }));
      expect(screen.getByText("Linked · Faulty — no restock")).toBeInTheDocument();
      fireEvent.change(screen.getByLabelText("Refund Reason *"), { target: { value: "Customer changed mind" } });
      fireEvent.click(screen.getByRole("button", { name: "Confirm Manual Refund (£12.50)" }));
      await waitFor(() => expect(onReceipt).toHaveBeenCalled());
      const refund = (await db.transactions.where("type").equals("refund").toArray())[0];
      expect(refund).toMatchObject({ total_amount: -12.5, refund_reason: "Customer changed mind [FAULTY]" });
      expect(refund.items).toEqual([expect.objectContaining({ id: CASE, source: "inventory", stock_disposition: "faulty" })]);
      expect((await db.inventory.get(CASE))?.stock_level).toBe(3);
      expect((await db.stockAuditLog.toArray()).map((a) => [a.source, a.reason])).toEqual([
        ["faulty_return", "Faulty Return - Customer changed mind"],
      ]);
    });

    it("links a product chosen in the item picker, and it goes back on the shelf", async () => {
      await stock();
      const onReceipt = vi.fn();
      panel(onReceipt);
      fireEvent.click(screen.getByTestId("till-manual-refund-open"));
      fireEvent.click(screen.getByTestId("till-manual-link"));
      const picker = within(await screen.findByTestId("item-picker"));
      fireEvent.click(await picker.findByRole("button", { name: "Accessories" }));
      fireEvent.click(await picker.findByRole("button", { name: "Cases" }));
      fireEvent.click(await picker.findByText("Phone case"));
      fireEvent.click(await screen.findByTestId("price-keypad-confirm"));
      fireEvent.change(screen.getByLabelText("Refund Reason *"), { target: { value: "Customer changed mind" } });
      fireEvent.click(screen.getByRole("button", { name: "Confirm Manual Refund (£12.50)" }));
      await waitFor(() => expect(onReceipt).toHaveBeenCalled());
      expect((await db.inventory.get(CASE))?.stock_level).toBe(4);
    });
  });
});
