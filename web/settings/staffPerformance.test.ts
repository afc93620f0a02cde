import {
  addTarget,
  bundleRuleSummary,
  checkBundleRule,
  metricRow,
  newBundleRule,
  newMetric,
  normalizeBundleRules,
  parseLeaderboardColumns,
  withKind,
} from "./staffPerformance";

describe("staff performance settings", () => {
  it("reads stored leaderboard columns, with the defaults when none are usable", () => {
    expect(parseLeaderboardColumns(null).columns.map((c) => c.id)).toEqual([
      "booked",
      "ready",
      "collected",
      "payments",
      "items_added",
      "extras",
      "repair",
      "accessories",
      "retail",
      "total",
    ]);
    expect(parseLeaderboardColumns({ columns: [{ id: "x", kind: "nope" }] }).columns).toHaveLength(10);
    const stored = parseLeaderboardColumns({
      mode: "line",
      columns: [{ id: "g", label: "Glass £", kind: "category", categories: ["Glass", 3] }],
    });
    expect(stored).toEqual({ mode: "line", columns: [{ id: "g", label: "Glass £", kind: "category", categories: ["Glass"] }] });
  });

  it("keeps a column's categories only while its kind is category", () => {
    const column = { id: "c", label: "Cases £", kind: "category" as const, categories: ["Cases"] };
    expect(withKind(column, "total")).toEqual({ id: "c", label: "Cases £", kind: "total" });
    expect(withKind(withKind(column, "category"), "category").categories).toEqual(["Cases"]);
  });

  it.each([
    [
      "no label",
      { label: " ", trigger_targets: [{ id: "Glass", source: "category" as const, label: "Glass" }] },
      "Enter a label for this rule.",
    ],
    [
      "bonus targets but no triggers",
      { label: "Glass + case", bonus_targets: [{ id: "Cases", source: "category" as const, label: "Cases" }] },
      "Add at least one trigger product (e.g. tempered glass).",
    ],
    ["a label and a trigger", { label: "Glass", trigger_targets: [{ id: "g", source: "pos" as const, label: "Glass" }] }, null],
  ])("a bundle rule with %s", (_name, patch, problem) => {
    expect(checkBundleRule({ ...newBundleRule(), ...patch })).toBe(problem);
  });

  it("adds a target once per id and source, and reads stored rules with their defaults", () => {
    const glass = { id: "Glass", source: "category" as const, label: "Glass" };
    expect(addTarget([glass], { ...glass, label: "again" })).toEqual([glass]);
    expect(addTarget([glass], { ...glass, source: "pos" })).toHaveLength(2);
    const [rule] = normalizeBundleRules([
      { id: "b1", trigger_targets: [glass], trigger_amount: "x", trigger_max_units_per_sale: 0 },
      "junk",
    ]);
    expect(rule).toEqual({
      id: "b1",
      label: "Bundle",
      enabled: true,
      trigger_targets: [glass],
      bonus_targets: [],
      trigger_amount: 0,
      bonus_amount: 0,
      commission_per_unit: false,
    });
    expect(
      bundleRuleSummary({
        ...rule,
        label: "Glass + case",
        trigger_amount: 1,
        bonus_amount: 0.5,
        bonus_targets: [{ id: "Cases", source: "category", label: "Cases" }],
      }),
    ).toBe("Glass + case — Trigger £1.00 · Bonus £0.50 if trigger sold · Once per sale — Glass: Glass · Case: Cases");
  });

  it("sends a metric with its target name defaulting to the id and a whole target value", () => {
    expect(metricRow({ ...newMetric("s1"), target_id: " Cases ", target_name: "", target_value: 7.8 })).toMatchObject({
      shop_id: "s1",
      metric_type: "inventory_category",
      target_id: "Cases",
      target_name: "Cases",
      target_value: 7,
      period: "monthly",
      chart_type: "bar",
      color: "#10b981",
      is_active: true,
    });
  });
});
