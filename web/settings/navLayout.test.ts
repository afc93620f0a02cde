import { moveNavItem, normalizeNavLayout, toggleNavHidden } from "./navLayout";

describe("the sidebar layout", () => {
  it("keeps the stored order's known pages and lists the missing ones after them, Stats last of the stored", () => {
    const layout = normalizeNavLayout({ order: ["/pos", "/nope", "/repairs", "/settings"], hidden: ["/settings", "/emails", "/nope"] });
    expect(layout.order.slice(0, 3)).toEqual(["/pos", "/repairs", "/settings"]);
    expect(layout.order.at(-1)).toBe("/stats");
    expect(layout.order).toHaveLength(12);
    expect(layout.hidden).toEqual(["/emails"]);
  });

  it("never hides Settings and swaps neighbours, nothing at the ends", () => {
    const layout = normalizeNavLayout(null);
    expect(toggleNavHidden(layout, "/settings")).toBe(layout);
    expect(toggleNavHidden(toggleNavHidden(layout, "/stats"), "/stats").hidden).toEqual([]);
    expect(moveNavItem(layout, "/pos", -1).order.slice(0, 2)).toEqual(["/pos", "/dashboard"]);
    expect(moveNavItem(layout, "/dashboard", -1)).toBe(layout);
    expect(moveNavItem(layout, "/settings", 1)).toBe(layout);
  });
});
