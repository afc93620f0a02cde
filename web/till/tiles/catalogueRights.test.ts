import { describe, expect, it } from "vitest";
import { hasCatalogueRights, mayAddInventoryFromScan, type CatalogueRightsSubject } from "./catalogueRights";
import { backgroundMenuEntries, tileMenuEntries } from "./tileMenu";

const staff = (role: string | null, roleAccessConfig: unknown = {}): CatalogueRightsSubject => ({
  isOwner: false,
  isAdmin: false,
  staffRole: role,
  roleAccessConfig,
});

describe("catalogue rights at the till", () => {
  it.each<[string, CatalogueRightsSubject, boolean]>([
    ["the owner, whatever the lists say", { ...staff(null, { settings: [] }), isOwner: true }, true],
    ["a platform administrator", { ...staff("sales", { "settings:inventory": [] }), isAdmin: true }, true],
    ["any staff role when no list names the section or tab", staff("sales"), true],
    ["a role on the section's own list", staff("manager", { "settings:inventory": ["manager"], settings: [] }), true],
    [
      "a role missing from the section's list, though on the tab's",
      staff("sales", { "settings:inventory": ["manager"], settings: ["sales"] }),
      false,
    ],
    ["the tab's list when the section has none", staff("technician", { settings: ["admin", "director"] }), false],
    ["a role on the tab's list", staff("admin", { settings: ["admin"] }), true],
    ["another section's list does not count", staff("sales", { "settings:shop": [], settings: ["sales"] }), true],
    ["no staff chosen", staff(null), false],
    ["a list that is not a list reads as none", staff("sales", { "settings:inventory": "manager" }), true],
  ])("%s", (_, subject, expected) => {
    expect(hasCatalogueRights(subject)).toBe(expected);
  });

  it("offers an unknown scan for adding to managers and up unless the shop's list says otherwise", () => {
    expect(mayAddInventoryFromScan(staff("sales"))).toBe(false);
    expect(mayAddInventoryFromScan(staff("manager"))).toBe(true);
    expect(mayAddInventoryFromScan(staff("sales", { "pos:add_inventory_from_scan": ["sales"] }))).toBe(true);
    expect(mayAddInventoryFromScan({ ...staff("sales"), isOwner: true })).toBe(true);
  });

  it("leaves only adding and opening in a tile's menu without rights", () => {
    const ctx = { rights: false, canReorder: true, isFirst: false, isLast: false };
    expect(tileMenuEntries({ type: "item" }, ctx).map((e) => e.label)).toEqual([" Add to Basket"]);
    expect(tileMenuEntries({ type: "folder" }, ctx).map((e) => e.label)).toEqual([" Open"]);
    expect(backgroundMenuEntries(false)).toEqual([]);
    const full = { ...ctx, rights: true };
    expect(tileMenuEntries({ type: "item" }, full).map((e) => e.label)).toEqual([
      " Add to Basket",
      " Add Product Here",
      " Link to Inventory",
      "Options",
      " Move Up",
      " Move Down",
      " Remove",
    ]);
    expect(tileMenuEntries({ type: "folder" }, { ...full, canReorder: false }).map((e) => e.label)).toEqual([
      " Add Product Here",
      " Open",
      "Folder options",
      " Remove",
    ]);
    expect(backgroundMenuEntries(true).map((e) => e.label)).toEqual([
      " Add Product Here",
      " Link Existing Product",
      " Add Category / Folder",
    ]);
  });
});
