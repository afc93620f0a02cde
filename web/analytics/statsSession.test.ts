import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { seedTable } from "../data/testing/storage";
import { computeStatsInsights } from "./insights";
import { computeSalesAnalytics, filterSoldLines } from "./salesAnalytics";
import { answerStats, repairIdsOfPeriod, StatsSession, type HeldPeriod } from "./statsSession";
import { busyShop } from "./testing/busyShop";

describe("a statistics session", () => {
  const shop = busyShop(300);
  const full = computeSalesAnalytics(shop);

  it("answers the figures first, then a category's single sales and the sold lines as the page asks", () => {
    const session = new StatsSession();
    const summary = session.run(shop);
    expect(summary.analytics.soldLines).toEqual([]);
    expect(summary.analytics.netSales).toBe(full.netSales);
    for (const root of full.categoryBreakdown) {
      const shown = summary.analytics.categoryBreakdown.find((r) => r.category === root.category)!;
      if (shown.children) for (const c of root.children!) expect(session.children(root.category, c.category)).toEqual(c.children ?? []);
      else expect(session.children(root.category, "")).toEqual(root.children);
    }
    const found = session.soldLines({ query: "cases", sort: "value" });
    const expected = filterSoldLines(full.soldLines, { query: "cases", sort: "value" });
    expect(found.total).toBe(expected.length);
    expect(found.lines).toEqual(expected.slice(0, 300));
    expect(found.categories).toEqual(["Cases"]);
  });

  it("hands the products over without their series, and a picked product's series as the full insights hold it", () => {
    const session = new StatsSession();
    const input = { ...shop, granularity: "day" as const, topN: 10, currencySymbol: "£" };
    const summary = session.run(input);
    const whole = computeStatsInsights({ ...input, withSales: false, withSoldLines: false });
    expect(summary.products.map((p) => ({ ...p, series: [] }))).toEqual(whole.products.map((p) => ({ ...p, series: [] })));
    expect(summary.products.every((p) => p.series.length === 0)).toBe(true);
    expect(summary.topProducts).toEqual(whole.topProducts);
    const picked = whole.products.find((p) => p.series.length > 1)!;
    expect(session.productSeries(picked.key)).toEqual(picked.series);
    expect(session.productSeries("no such product")).toEqual([]);
  });

  it("reads the period from this device's database where it runs, and runs over those rows as over rows handed in", async () => {
    const { transactions, ...rest } = shop;
    const stored = transactions.map((r) => ({ ...r, shop_id: "shop-held", _syncStatus: "synced", _localOnly: false }));
    await seedTable("transactions").bulkPut(stored as never[]);
    const session = new StatsSession();
    const held = { rows: [] as Record<string, unknown>[] };
    const period = { shopId: "shop-held", start: rest.start.toISOString(), end: rest.end.toISOString(), deleted: [] };
    const read = (await answerStats(session, held, { id: 1, kind: "readPeriod", period })) as HeldPeriod;
    expect(read.count).toBe(transactions.length);
    expect(read.pendingLocalCount).toBe(0);
    expect(new Set(read.linkedRepairIds)).toEqual(repairIdsOfPeriod(transactions));
    expect(read.linkedRepairIds.length).toBeGreaterThan(0);
    const summary = answerStats(session, held, { id: 2, kind: "run", input: rest }) as ReturnType<StatsSession["run"]>;
    expect(summary).toEqual(new StatsSession().run(shop));
  });
});
