// The engine over a busy shop: 100,000 sales of three lines each, beside one bare pass over the
// same rows adding line totals and costs.
// cd web && npx vitest bench --run analytics/analytics.bench.ts
import { bench, describe } from "vitest";
import { computeStatsInsights } from "./insights";
import { computeSalesAnalytics } from "./salesAnalytics";
import { busyShop } from "./testing/busyShop";

const shop = busyShop(100_000);
// As the statistics page asks: without the single sales under each category and the sold lines.
const shown = { ...shop, withSales: false, withSoldLines: false };

describe("sales analytics, 100,000 sales × 3 lines", () => {
  bench("bare pass over the rows", () => {
    let total = 0;
    for (const tx of shop.transactions)
      for (const l of tx.items as { line_total?: number; unit_price: number; qty: number; cost_price?: number }[])
        total += (typeof l.line_total === "number" ? l.line_total : l.unit_price * l.qty) - (l.cost_price ?? 0) * l.qty;
    return void total;
  });
  bench("computeSalesAnalytics as the statistics page asks", () => {
    computeSalesAnalytics(shown);
  });
  bench("computeSalesAnalytics with the single sales and sold lines", () => {
    computeSalesAnalytics(shop);
  });
  bench("computeStatsInsights as the statistics page asks", () => {
    computeStatsInsights(shown);
  });
});
