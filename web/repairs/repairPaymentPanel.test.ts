import { savePageState } from "../shared/pageState";
import { formatCurrency } from "../settings/formatting";
import { keptBasketAmount, paymentPanelTexts, type PaymentPanelInput } from "./repairPaymentPanel";

const money = (n: number) => formatCurrency(n, "GBP");
const job = (fields: Partial<PaymentPanelInput>): PaymentPanelInput => ({
  status: "in_repair",
  grandTotal: 80,
  paid: 0,
  inBasket: 0,
  refunded: false,
  ...fields,
});

describe("the repair's payment panel", () => {
  it.each([
    ["unpaid", job({}), [null, "Unpaid · Outstanding £80.00", "Job total £80.00 · Paid £0.00", null]],
    ["a deposit taken", job({ paid: 20 }), [null, "Deposit £20.00 · Outstanding £60.00", "Job total £80.00 · Paid £20.00", null]],
    [
      "the balance in the till's basket",
      job({ paid: 20, inBasket: 60 }),
      [
        "In basket £60.00",
        "Deposit £20.00 · Outstanding £60.00",
        "Job total £80.00 · Paid £20.00",
        "£60.00 is in the POS basket but not paid yet — outstanding above is unchanged until checkout.",
      ],
    ],
    ["fully paid", job({ paid: 80 }), [null, "Fully paid — £80.00", null, null]],
    ["paid within two pence", job({ paid: 79.99 }), [null, "Fully paid — £79.99", "Job total £80.00 · Paid £79.99", null]],
    ["collected and paid", job({ status: "collected", paid: 80 }), [null, "Collected · Paid £80.00", null, null]],
    [
      "collected with a balance",
      job({ status: "collected", paid: 30 }),
      [
        null,
        "Collected · Outstanding £50.00",
        "Job total £80.00 · Net paid £30.00",
        "Device collected but payment is still due (£50.00). Use Take Payment below.",
      ],
    ],
    [
      "collected, partly refunded",
      job({ status: "collected", paid: 30, refunded: true }),
      [
        null,
        "Collected · Outstanding £50.00",
        "Job total £80.00 · Net paid £30.00",
        "Refunds reduced net paid. Outstanding £50.00 — you can still take payment below.",
      ],
    ],
    ["nothing to charge", job({ grandTotal: 0 }), [null, "Unpaid · Outstanding £0.00", null, null]],
  ])("%s", (_, input, [basket, state, jobLine, note]) => {
    expect(paymentPanelTexts(input, money)).toEqual({ basket, state, jobLine, note });
  });

  const R = "5e3d0001-0000-4000-8000-000000000000";
  it("sums the repair's lines in the till's kept basket after their discounts", () => {
    savePageState("pos", {
      basket: [
        { id: `deposit-${R}-0`, name: "Deposit", price: 10, qty: 1, source: "service", line_discount_type: null, line_discount_value: 0 },
        { id: "x", name: "Screen", price: 50, qty: 2, repair_id: R, line_discount_type: "percent", line_discount_value: 10 },
        { id: "y", name: "Case", price: 9.99, qty: 1, source: "inventory", line_discount_type: null, line_discount_value: 0 },
      ],
    });
    expect(keptBasketAmount(R)).toBe(100);
    expect(keptBasketAmount("r2")).toBe(0);
  });
});
