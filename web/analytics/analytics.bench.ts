// The engine over a busy shop: 100,000 sales of three lines each.
// cd web && npx vitest bench --run analytics/analytics.bench.ts
import { bench, describe } from "vitest";
import { computeStatsInsights } from "./insights";
import { computeSalesAnalytics } from "./salesAnalytics";
import { busyShop } from "./testing/busyShop";

const shop = busyShop(100_000);

describe("sales analytics, 100,000 sales × 3 lines", () => {
  bench("computeSalesAnalytics", () => {
    computeSalesAnalytics(shop);
  });
  bench("computeStatsInsights", () => {
    computeStatsInsights(shop);
  });
});
