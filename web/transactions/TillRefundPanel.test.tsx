import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { PendingReceipt } from "../till/ReceiptChoice";
import { TillRefundPanel } from "./TillRefundPanel";

const SHOP = "shop-a";
useFakeBackend((f) => f.table("transactions"));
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

describe("the till's refund mode", () => {
  it("refunds one line of yesterday's offline sale found by its receipt and offers the refund receipt", async () => {
    await db.transactions.put({
      id: "s1",
      shop_id: SHOP,
      type: "sale",
      receipt_number: "RCP-261215-0a1b",
      created_at: "2026-12-15T16:00:00.000Z",
      total_amount: 35,
      tax_rate: 20,
      payment_method: "cash",
      items: [
        { id: "a", name: "Charger", qty: 1, unit_price: 15, line_total: 15 },
        { id: "b", name: "Cable", qty: 2, unit_price: 10, line_total: 20 },
      ],
      _syncStatus: "pending",
      _localOnly: true,
    } as never);
    const onReceipt = vi.fn();
    const toast = vi.fn();
    const first = panel(onReceipt, toast);
    await screen.findByTestId("till-refund-recent");
    fireEvent.change(screen.getByLabelText("Receipt number"), { target: { value: "RCP2612150A1B" } });
    fireEvent.click(screen.getByTestId("till-refund-lookup"));
    await screen.findByText("Process refund");
    fireEvent.click(screen.getByRole("checkbox", { name: "Charger" }));
    fireEvent.click(screen.getByRole("button", { name: "Fewer Cable" }));
    fireEvent.change(screen.getByLabelText("Refund reason"), { target: { value: "Customer changed mind" } });
    // The till is left and opened again: the refund being keyed comes back as it was.
    first.unmount();
    panel(onReceipt, toast);
    await screen.findByText("Process refund");
    expect(screen.getByLabelText("Refund reason")).toHaveValue("Customer changed mind");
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
    const refund = (await db.transactions.where("type").equals("refund").toArray())[0];
    expect(refund).toMatchObject({ total_amount: -10, original_transaction_id: "s1", _syncStatus: "pending" });
    expect(sessionStorage.getItem("halvorine-pos-refund-draft")).toBeNull();
  });

  it("says so when nothing of the receipt is left to refund, or the receipt is unknown", async () => {
    await db.transactions.bulkPut([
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
    ] as never);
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

  it("refunds a free-text line without a receipt", async () => {
    const onReceipt = vi.fn();
    panel(onReceipt);
    fireEvent.click(screen.getByTestId("till-manual-refund-open"));
    fireEvent.click(screen.getByRole("button", { name: "Add line" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a description and amount for the manual line.");
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Service credit" } });
    fireEvent.change(screen.getByLabelText("Amount"), { target: { value: "7.50" } });
    fireEvent.click(screen.getByRole("button", { name: "Add line" }));
    fireEvent.click(screen.getByRole("button", { name: "More Service credit" }));
    fireEvent.change(screen.getByLabelText("Refund reason"), { target: { value: "Customer changed mind" } });
    fireEvent.click(screen.getByRole("button", { name: "Confirm Manual Refund (£15.00)" }));
    await waitFor(() => expect(onReceipt).toHaveBeenCalled());
    const refund = (await db.transactions.where("type").equals("refund").toArray())[0];
    expect(refund).toMatchObject({ total_amount: -15, original_transaction_id: null, notes: "Manual refund (no original receipt)" });
    expect((onReceipt.mock.calls[0][0] as PendingReceipt).receiptData.lines).toEqual(
      expect.arrayContaining([{ label: "Type", value: "Manual refund (no original receipt)" }]),
    );
  });
});
