import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it, vi } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { BasketLine } from "../sale/basket";
import type { StockItem } from "../stock/catalogue";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { ExchangePanel } from "./ExchangePanel";
import { hashRefundPin } from "../transactions/refundPin";
import { useExchangeMode } from "./useExchangeMode";

const fakes = vi.hoisted(() => ({
  initiatePayment: vi.fn(),
  receipt: vi.fn(),
}));
vi.mock("../payments/session", () => ({
  sessionPaymentManager: () => ({
    initiatePayment: fakes.initiatePayment,
    checkStatus: async () => ({ success: false, status: "declined" }),
    cancelTransaction: async () => undefined,
  }),
  cardAttempts: { keep: () => true, find: () => null, drop: () => undefined, all: () => [] },
}));

const SHOP = "shop-a";
useFakeBackend((f) => f.table("transactions").table("inventory").table("stock_batches").table("stock_audit_log"));
Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });
const money = (n: number) => `£${n.toFixed(2)}`;

const speaker: BasketLine = {
  id: "spk",
  name: "Speaker",
  price: 30,
  original_price: 30,
  cost_price: 10,
  qty: 1,
  source: "service",
  line_discount_type: null,
  line_discount_value: 0,
};

function Till(props: {
  basket: BasketLine[];
  toast: (text: string) => void;
  onAdd?: (item: StockItem) => void;
  items?: StockItem[];
  settings?: Record<string, unknown>;
}) {
  const x = useExchangeMode({
    shopId: SHOP,
    settings: { return_reasons: ["Wrong size"], pos_enabled_payment_methods: { cash: true, card: true, mixed: true }, ...props.settings },
    staff: { id: "st1", name: "Mia Berg" },
    vatRate: 20,
    money,
    basket: props.basket,
    itemsById: new Map((props.items ?? []).map((i) => [i.id, i])),
    gateways: [{ id: "gw-1", label: "Counter terminal" }],
    showToast: props.toast,
    addItem: props.onAdd ?? (() => undefined),
    clearBasket: () => undefined,
    onFinished: () => undefined,
    onReceipt: fakes.receipt,
  });
  return (
    <>
      <button type="button" onClick={() => x.enter("RCP-261215-aa01")}>
        start
      </button>
      {x.active && <ExchangePanel exchange={x} settings={{ return_reasons: ["Wrong size"] }} money={money} />}
    </>
  );
}

/** The sale the customer brings back: one case of 25.00. */
const storeSale = () =>
  seedTable("transactions").put({
    id: "s1",
    shop_id: SHOP,
    type: "sale",
    receipt_number: "RCP-261215-aa01",
    created_at: "2026-12-15T10:00:00.000Z",
    total_amount: 25,
    items: [{ id: "case", name: "Case", qty: 1, unit_price: 25, line_total: 25 }],
  });

describe("the till's exchange panel", () => {
  it("collects the difference on a terminal, and after a decline takes it in cash instead", async () => {
    await storeSale();
    const toast = vi.fn();
    const view = render(
      <MemoryRouter>
        <Till basket={[]} toast={toast} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "start" }));
    await screen.findByRole("checkbox", { name: "Case" });
    expect(screen.getByTestId("till-exchange-complete")).toHaveTextContent("Add a replacement item to continue");
    view.rerender(
      <MemoryRouter>
        <Till basket={[speaker]} toast={toast} />
      </MemoryRouter>,
    );
    expect(screen.getByTestId("till-exchange-difference")).toHaveTextContent("£5.00");
    fireEvent.change(screen.getByLabelText("Exchange reason"), { target: { value: "Wrong size" } });
    fireEvent.click(screen.getByTestId("till-exchange-method-card"));
    // The shop's only terminal takes the card without being chosen.
    expect(screen.getByTestId("till-exchange-terminal")).toHaveValue("gw-1");

    fakes.initiatePayment.mockResolvedValueOnce({ success: false, status: "declined", errorMessage: "Card Declined" });
    fireEvent.click(screen.getByRole("button", { name: "Complete — collect £5.00" }));
    await screen.findByText("Card Declined", { selector: "h3" });
    expect(fakes.initiatePayment).toHaveBeenCalledWith("gw-1", expect.objectContaining({ amount: 5, description: "Exchange: Speaker" }));
    expect(await db.transactions.where("type").equals("exchange").count()).toBe(0);

    fireEvent.click(screen.getByRole("button", { name: "Switch to Cash" }));
    fireEvent.click(screen.getByRole("button", { name: "Complete — collect £5.00" }));
    await waitFor(() =>
      expect(toast).toHaveBeenCalledWith(
        expect.stringMatching(/^Exchange complete: RCP-\S+ — collect £5\.00 \(saved offline\)$/),
        "info",
        6000,
      ),
    );
    const [row] = await db.transactions.where("type").equals("exchange").toArray();
    expect(row).toMatchObject({ total_amount: 5, payment_method: "cash", payment_gateway_id: null, original_transaction_id: "s1" });
    // Done: the receipt is offered as a sale's is, nothing printed unasked, and the drawer opens for the cash once it closes.
    expect(fakes.receipt).toHaveBeenCalledTimes(1);
    const pending = fakes.receipt.mock.calls[0][0] as PendingReceipt;
    expect(pending).toMatchObject({ title: "Exchange complete", receiptNumber: row.receipt_number, totalLabel: "£5.00", drawer: true });
    const printed = pending.receiptData;
    expect(printed.title).toBe("EXCHANGE RECEIPT");
    expect(printed.totals).toEqual(
      expect.arrayContaining([
        { label: "Return value", value: "£25.00" },
        { label: "New items", value: "£30.00" },
        { label: "TOTAL", value: "£5.00" },
      ]),
    );
  });

  it("asks for the refund PIN before paying out a credit, and a cancelled PIN writes nothing", async () => {
    await storeSale();
    const toast = vi.fn();
    const settings = { refund_require_auth_pin: true, refund_auth_pin: await hashRefundPin("2580") };
    render(
      <MemoryRouter>
        <Till basket={[{ ...speaker, price: 20, original_price: 20 }]} toast={toast} settings={settings} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "start" }));
    await screen.findByRole("checkbox", { name: "Case" });
    fireEvent.change(screen.getByLabelText("Exchange reason"), { target: { value: "Wrong size" } });
    fireEvent.click(screen.getByRole("button", { name: "Complete — credit £5.00" }));
    await screen.findByTestId("refund-pin");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("refund-pin")).toBeNull();
    expect(await db.transactions.where("type").equals("exchange").count()).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Complete — credit £5.00" }));
    for (const d of ["2", "5", "8", "0"]) fireEvent.click(within(screen.getByTestId("refund-pin")).getByRole("button", { name: d }));
    await waitFor(async () => expect(await db.transactions.where("type").equals("exchange").count()).toBe(1));
  });

  it("keeps a split of the difference equal to the amount to collect as the replacements change", async () => {
    await storeSale();
    const toast = vi.fn();
    const view = render(
      <MemoryRouter>
        <Till basket={[speaker]} toast={toast} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "start" }));
    await screen.findByRole("checkbox", { name: "Case" });
    fireEvent.click(screen.getByTestId("till-exchange-method-mixed"));
    const parts = () => [0, 1].map((i) => Number((screen.getByTestId(`till-split-${i}`) as HTMLInputElement).value));
    fireEvent.change(screen.getByTestId("till-split-1"), { target: { value: "2" } });
    fireEvent.blur(screen.getByTestId("till-split-1"));
    expect(parts()).toEqual([3, 2]);
    view.rerender(
      <MemoryRouter>
        <Till basket={[{ ...speaker, qty: 2 }]} toast={toast} />
      </MemoryRouter>,
    );
    await waitFor(() => expect(parts().reduce((a, b) => a + b, 0)).toBe(35));
    expect(screen.getByTestId("till-exchange-complete")).toHaveTextContent("Complete — collect £35.00");
  });

  it("takes a replacement by its barcode, its name or part of it, and says when there is none", async () => {
    await storeSale();
    const toast = vi.fn();
    const onAdd = vi.fn();
    const speakerItem = { id: "spk", item_name: "Speaker", barcode: "5012345000099" } as StockItem;
    render(
      <MemoryRouter>
        <Till basket={[]} toast={toast} onAdd={onAdd} items={[speakerItem]} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "start" }));
    const search = await screen.findByLabelText("Replacement");
    for (const typed of ["5012345000099", "speaker"]) {
      fireEvent.change(search, { target: { value: typed } });
      fireEvent.keyDown(search, { key: "Enter" });
    }
    // Part of a name lists what holds it, to tap; the only match is also what Enter takes.
    fireEvent.change(search, { target: { value: "peak" } });
    fireEvent.click(within(screen.getByTestId("till-exchange-matches")).getByRole("button", { name: /^Speaker/ }));
    fireEvent.change(search, { target: { value: "Speak" } });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(onAdd.mock.calls).toEqual([[speakerItem], [speakerItem], [speakerItem], [speakerItem]]);
    fireEvent.change(search, { target: { value: "cable" } });
    expect(screen.getByText("No product matches “cable”. Check the name, or scan its barcode.")).toBeInTheDocument();
    fireEvent.keyDown(search, { key: "Enter" });
    expect(toast).toHaveBeenCalledWith("Product not found for exchange: cable", "error");
  });
});
