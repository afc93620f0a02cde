import { render, screen, within } from "@testing-library/react";
import { computeSalesAnalytics } from "../analytics/salesAnalytics";
import { saleRow } from "../analytics/testing/saleLines";
import { roundMoney } from "../shared/money";
import { StatsOverview } from "./StatsOverview";

const at = new Date(2026, 2, 10, 12).toISOString();
const sale = (id: string, type: string, total: number, items: Record<string, unknown>[]) =>
  saleRow(id, at, items, { type, subtotal: total, total_amount: total });
// A day with a sale, a £30 trade-in, an exchange that took a £15 case back and a refund.
const day = [
  sale("a", "sale", 551.5, [{ name: "Phone", qty: 1, line_total: 551.5, cost_price: 300 }]),
  sale("t", "sale", -10, [
    { name: "Trade-in iPhone 11", qty: 1, line_total: -30, line_kind: "trade_in" },
    { name: "Case", qty: 1, line_total: 20, cost_price: 5 },
  ]),
  sale("x", "exchange", 5, [
    { name: "Case", qty: 1, line_total: -15, cost_price: 5, line_kind: "exchange_return" },
    { name: "Cable", qty: 1, line_total: 20, cost_price: 4 },
  ]),
  sale("r", "refund", -29.99, [{ name: "Charger", qty: 1, line_total: 29.99, cost_price: 10 }]),
];

describe("the statistics overview", () => {
  it("shows quick totals that add up, the day's one trade-in, and a gross profit equal to the daily trend's", () => {
    const money = (n: number) => `£${n.toFixed(2)}`;
    const analytics = computeSalesAnalytics({
      transactions: day,
      start: new Date(2026, 2, 10),
      end: new Date(2026, 2, 10, 23, 59, 59, 999),
    });
    render(
      <StatsOverview
        analytics={analytics}
        money={money}
        cell={money}
        outs={(n) => `−${money(n)}`}
        onTradeIns={() => undefined}
        onExportPayments={() => undefined}
      />,
    );
    const quick = within(screen.getByRole("heading", { name: "Quick totals" }).closest("section")!);
    const value = (label: string) => {
      const text = quick.getByText(label).closest("tr")!.querySelector(".num")!.textContent!;
      return Number(text.replace(/[£,]/g, "").replace("−", "-"));
    };
    const [moneyIn, refunds, tradeIns, net] = ["Money in (net sales)", "Refunds (out)", "Trade-ins (out)", "Net after outs"].map(value);
    expect([moneyIn, refunds, tradeIns, net]).toEqual([576.5, -29.99, -30, 516.51]);
    expect(roundMoney(moneyIn + refunds + tradeIns)).toBe(net);

    const trend = within(screen.getByRole("heading", { name: "Daily trend" }).closest("section")!);
    expect(trend.getByText("(£222.51 profit)")).toBeInTheDocument();
    expect(screen.getByText("Gross profit").querySelector("strong")).toHaveTextContent("£222.51");
  });
});
