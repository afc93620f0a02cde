import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { computeSalesAnalytics, type CategoryNode } from "../analytics/salesAnalytics";
import { caseLine, saleRow } from "../analytics/testing/saleLines";
import { StatsCategorySection } from "./StatsCategorySection";
import { DEFAULT_STATE } from "./statsPageState";

const at = new Date(2026, 2, 10, 12).toISOString();
// The tree as the kept days give it: the children's single sales are counted, not listed.
const analytics = computeSalesAnalytics({
  transactions: [saleRow("a", at, [caseLine(20)]), saleRow("b", at, [caseLine(25)])],
  start: new Date(2026, 2, 10),
  end: new Date(2026, 2, 10, 23, 59, 59, 999),
  withSales: false,
  withSoldLines: false,
});
const child = `${analytics.categoryBreakdown[0].category}/${analytics.categoryBreakdown[0].children![0].category}`;

const section = (salesReady: boolean, saleChildren: Record<string, CategoryNode[]> = {}) => (
  <StatsCategorySection
    analytics={analytics}
    salesReady={salesReady}
    saleChildren={saleChildren}
    loadSales={async () => []}
    state={{ ...DEFAULT_STATE, expandedCategories: [analytics.categoryBreakdown[0].category, child] }}
    set={() => undefined}
    opening={null}
    onOpenSale={() => undefined}
    cell={(n) => n.toFixed(2)}
    label="Today"
  />
);

describe("the statistics page's category tree", () => {
  it("is drawn before its single sales, which an opened child waits for, as the export does", () => {
    const { rerender } = render(section(false));
    expect(screen.getByRole("button", { name: /Phone Case \(2 sales\)/ })).toBeInTheDocument();
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Export categories" })).toBeDisabled();

    const sales = computeSalesAnalytics({ ...analytics, transactions: [saleRow("a", at, [caseLine(20)])], start: at, end: at });
    rerender(section(true, { [child]: sales.categoryBreakdown[0].children![0].children! }));
    expect(screen.queryByText("Loading…")).toBeNull();
    expect(screen.getAllByRole("button", { name: "View" })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Export categories" })).toBeEnabled();
  });
});
