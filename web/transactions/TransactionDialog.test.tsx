import "fake-indexeddb/auto";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { hashRefundPin } from "./refundPin";
import { TransactionDialog } from "./TransactionDialog";
import type { StoredTransaction } from "./transactionLoading";
import { ok } from "../shared/result";

const sent = vi.hoisted(() => vi.fn());
vi.mock("../data/emailSend", () => ({ sendEmailOrQueue: sent }));

const SHOP = "shop-a";
useFakeBackend((f) => f.table("transactions").table("promo_codes"));
Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });
const money = (n: number) => `£${n.toFixed(2)}`;

const line = { id: "l1", name: "Speaker", qty: 1, unit_price: 30, line_total: 30 };
const sale: StoredTransaction = {
  id: "s1",
  shop_id: SHOP,
  type: "sale",
  receipt_number: "RCP-261215-aa01",
  created_at: "2026-12-15T10:00:00.000Z",
  total_amount: 30,
  subtotal: 30,
  tax_amount: 5,
  payment_method: "cash",
  items: [line],
};
const refund = (amount: number, id = "r1"): StoredTransaction => ({
  id,
  shop_id: SHOP,
  type: "refund",
  receipt_number: `RCP-261215-${id}`,
  created_at: "2026-12-15T11:00:00.000Z",
  total_amount: -amount,
  original_transaction_id: "s1",
  notes: "Scratched — Refund for RCP-261215-aa01",
  refund_reason: "Damaged",
  items: [{ ...line, line_total: amount, line_kind: "refund" }],
});
const settings = { return_reasons: ["Customer changed mind", "Faulty - DOA"] };

function open(all: StoredTransaction[], extra: Record<string, unknown> = {}) {
  return render(
    <TransactionDialog
      transaction={sale}
      allTransactions={all}
      settings={settings}
      shopId={SHOP}
      money={money}
      onClose={() => undefined}
      {...extra}
    />,
  );
}

describe("the transaction dialog", () => {
  it("shows what is left of a partly refunded sale and its refund history", async () => {
    open([sale, refund(10)]);
    expect(screen.getByText("Net after refunds")).toBeInTheDocument();
    expect(screen.getByTestId("tx-net")).toHaveTextContent("Was £30.00 £20.00 £10.00 refunded");
    expect(screen.getByText("Partially refunded — £10.00 refunded, £20.00 remaining")).toBeInTheDocument();
    expect(screen.getByTestId("tx-refund-history")).toHaveTextContent("Damaged · Note: Scratched · £10.00");
    expect(screen.getByTestId("tx-refund")).toBeInTheDocument();
  });

  it("has no Refund button on a fully refunded sale", async () => {
    open([sale, refund(30)]);
    expect(screen.getByText("Fully refunded (£30.00 total)")).toBeInTheDocument();
    expect(screen.queryByTestId("tx-refund")).toBeNull();
  });

  it("refunds what is left, offline, and tells the host", async () => {
    await seedTable("transactions").put({ ...sale, _syncStatus: "synced" });
    await seedTable("transactions").put({ ...refund(10), _syncStatus: "synced" });
    const onRefunded = vi.fn();
    open([sale, refund(10)], { onRefunded });
    fireEvent.click(screen.getByTestId("tx-refund"));
    fireEvent.click(screen.getByTestId("tx-confirm-refund"));
    expect(screen.getByRole("alert")).toHaveTextContent("Please select or enter a refund reason.");
    fireEvent.change(screen.getByLabelText("Refund reason"), { target: { value: "Customer changed mind" } });
    fireEvent.click(screen.getByTestId("tx-confirm-refund"));
    await waitFor(() => expect(onRefunded).toHaveBeenCalled());
    expect(screen.getByRole("status")).toHaveTextContent(/^Refund processed: RCP-/);
    const refunds = await db.transactions.where("type").equals("refund").toArray();
    expect(refunds.map((r) => Number(r.total_amount)).sort((a, b) => a - b)).toEqual([-20, -10]);
  });

  it("writes nothing when the refund PIN typed is wrong", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const pinSettings = { ...settings, refund_require_auth_pin: true, refund_auth_pin: await hashRefundPin("2580") };
      open([sale], { settings: pinSettings });
      fireEvent.click(screen.getByTestId("tx-refund"));
      fireEvent.change(screen.getByLabelText("Refund reason"), { target: { value: "Customer changed mind" } });
      fireEvent.click(screen.getByTestId("tx-confirm-refund"));
      for (const d of ["1", "1", "1", "1"]) fireEvent.click(screen.getByRole("button", { name: d }));
      await screen.findByText("Incorrect authorisation PIN");
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1000);
      });
      expect(await db.transactions.where("type").equals("refund").count()).toBe(0);
      fireEvent.keyDown(document, { key: "Escape" });
      expect(screen.queryByTestId("refund-pin")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("e-mails the receipt as sold, and asks for an address first", async () => {
    sent.mockResolvedValue({ success: true, queued: true });
    open([sale, refund(10)]);
    fireEvent.click(screen.getByTestId("tx-email-open"));
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(screen.getByRole("status")).toHaveTextContent("Enter an email address.");
    fireEvent.change(screen.getByLabelText("Email address"), { target: { value: "ana@example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await screen.findByText("Receipt email queued.");
    const email = sent.mock.calls[0][0] as { to: string; subject: string; html: string; purpose: string };
    expect(email).toMatchObject({ to: "ana@example.com", subject: "Receipt of purchase — RCP-261215-aa01", purpose: "receipt" });
    expect(email.html).toContain("£30.00");
  });

  it("names the repair a payment was for and its other receipts", async () => {
    await seedTable("repairs").put({
      id: "rep-1",
      shop_id: SHOP,
      ticket_number: "TKT-1",
      customer_first_name: "Ana",
      device_make: "Pear",
      device_model: "P9",
      _syncStatus: "synced",
    });
    const payment = { ...sale, type: "repair_payment", repair_id: "rep-1" };
    const deposit = { ...sale, id: "d1", receipt_number: "RCP-DEP", type: "repair_payment", repair_id: "rep-1", total_amount: 20 };
    render(
      <TransactionDialog
        transaction={payment}
        allTransactions={[payment, deposit]}
        settings={settings}
        shopId={SHOP}
        money={money}
        onClose={() => undefined}
      />,
    );
    const block = screen.getByTestId("tx-linked-repair");
    await waitFor(() => expect(block).toHaveTextContent("TKT-1 · Ana · Pear P9"));
    expect(block.querySelector("a")).toHaveAttribute("href", "/repairs?view_repair=rep-1");
    expect(block).toHaveTextContent("RCP-DEP £20.00");
  });

  it("prints again with a new next-visit promo, which the sale keeps as its receipt promo", async () => {
    await seedTable("transactions").put({ ...sale, _syncStatus: "synced", _localOnly: false });
    const onPrint = vi.fn(async () => ok("Printed"));
    open([sale], { onPrint });
    fireEvent.click(screen.getByTestId("tx-print-promo"));
    fireEvent.click(await screen.findByRole("button", { name: "10% off next visit" }));
    await waitFor(() => expect(onPrint).toHaveBeenCalled());
    // A mock's calls are typed as any arguments; these are what the dialog prints with.
    const [printed, promo] = onPrint.mock.calls[0] as unknown as [StoredTransaction, { id: string; code: string; value: number }];
    expect(promo).toMatchObject({ value: 10, code: expect.stringMatching(/^[A-Z0-9]{8}$/) });
    expect(printed.receipt_promo_code_id).toBe(promo.id);
    await waitFor(async () => expect((await db.transactions.get("s1"))?.receipt_promo_code_id).toBe(promo.id));
    expect(await screen.findByText("Printed")).toBeInTheDocument();
  });

  it("corrects a payment to a split of three parts, starting from the split the sale stored", async () => {
    const split = {
      ...sale,
      payment_method: "mixed",
      payment_details: {
        cash_amount: 10,
        card_amount: 20,
        splits: [
          { method: "cash", amount: 10 },
          { method: "card", amount: 20 },
        ],
      },
    };
    // Not on the back-end yet: the correction is made on this device, offline.
    await seedTable("transactions").put({ ...split, _syncStatus: "pending", _localOnly: true });
    open([split], { transaction: split, canEditPayment: true });
    fireEvent.click(screen.getAllByRole("button", { name: "Change" })[0]);
    expect((screen.getByTestId("till-split-0") as HTMLInputElement).value).toBe("10.00");
    expect((screen.getByTestId("till-split-1") as HTMLInputElement).value).toBe("20.00");
    fireEvent.click(screen.getByRole("button", { name: "Add payment" }));
    fireEvent.change(screen.getByTestId("till-split-1"), { target: { value: "15" } });
    fireEvent.blur(screen.getByTestId("till-split-1"));
    fireEvent.change(screen.getByTestId("till-split-2"), { target: { value: "5" } });
    fireEvent.blur(screen.getByTestId("till-split-2"));
    fireEvent.click(screen.getByRole("button", { name: "Save payment method" }));
    await screen.findByText("Payment method updated. Stats and sales records will use the new tender.");
    expect((await db.transactions.get("s1"))?.payment_details).toMatchObject({
      cash_amount: 10,
      card_amount: 15,
      splits: [
        { method: "cash", amount: 10 },
        { method: "card", amount: 15 },
        { method: "transfer", amount: 5 },
      ],
    });
  });

  it("counts an exchange's returned goods as taken back, and names the sale and reason on the exchange", async () => {
    const exchange: StoredTransaction = {
      id: "x1",
      shop_id: SHOP,
      type: "exchange",
      receipt_number: "RCP-261215-x1",
      created_at: "2026-12-15T12:00:00.000Z",
      total_amount: 5,
      original_transaction_id: "s1",
      payment_details: { exchange_reason: "Wrong size", exchange_return_total: 30, exchange_new_total: 35 },
      items: [
        { id: "l1", name: "Speaker", qty: 1, unit_price: -30, line_total: -30, line_kind: "exchange_return" },
        { id: "n1", name: "Bigger speaker", qty: 1, unit_price: 35, line_total: 35 },
      ],
    };
    const first = open([sale, exchange]);
    expect(screen.getByText("Fully refunded (£30.00 total)")).toBeInTheDocument();
    expect(screen.getByTestId("tx-refund-history")).toHaveTextContent(/RCP-261215-x1 · .+ — Exchange: Wrong size · £30\.00/);
    first.unmount();
    open([sale, exchange], { transaction: exchange });
    expect(screen.getByText("Original sale: RCP-261215-aa01 — Wrong size")).toBeInTheDocument();
  });

  it("names the trade-in's payout and its seller, from the sale's details or else its trade-in line", () => {
    const contact = { first_name: "Ana", last_name: "Lind", phone: "07700 900123" };
    const tradeIn = (details: Record<string, unknown> | null, lineContact?: object): StoredTransaction => ({
      ...sale,
      total_amount: -40,
      payment_details: details,
      items: [
        {
          id: "t",
          name: "Old phone",
          qty: 1,
          unit_price: -40,
          line_total: -40,
          line_kind: "trade_in",
          ...(lineContact ? { trade_in_contact: lineContact } : {}),
        },
      ],
    });
    for (const tx of [
      tradeIn({ trade_in: true, payout_method: "transfer", customer_payout: 40, trade_in_contact: contact }),
      tradeIn(null, contact),
    ]) {
      const view = open([tx], { transaction: tx });
      const block = screen.getByTestId("tx-trade-in");
      expect(block).toHaveTextContent("Paid out: −£40.00");
      expect(block).toHaveTextContent("Seller detailsName: Ana LindPhone: 07700 900123");
      view.unmount();
    }
  });
});
