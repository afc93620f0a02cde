import { describe, expect, it } from "vitest";
import {
  canAccessSettingsSection,
  chooseSettingsTab,
  searchSettings,
  sectionsHiddenFrom,
  sectionsOfTab,
  tabFromParam,
  visibleSettingsTabs,
} from "./settingsTabs";

describe("settings search", () => {
  it.each([
    ["refund pin", ["Return reasons & refund PIN"]],
    ["drawer", ["POS payment methods & drawer"]],
    ["  STAR  ", ["USB / thermal receipt printer"]],
    ["commission repair", ["Repair accessory commission"]],
    ["receipt zzz", []],
    ["   ", []],
  ])("%j finds %j", (query, labels) => {
    expect(searchSettings(query).map((e) => e.label)).toEqual(labels);
  });

  it("lists at most twelve matches, in index order", () => {
    const all = searchSettings("e");
    expect(all).toHaveLength(12);
    expect(all[0].id).toBe("shop-info");
  });
});

describe("tabs and access", () => {
  const config = { settings: ["director"], "settings:hardware": ["director", "staff"] };

  it.each([
    [
      "no configuration",
      "staff",
      undefined,
      false,
      ["shop", "hardware", "documents", "commerce", "people", "security", "integrations", "account"],
    ],
    ["no role", null, config, false, ["shop", "hardware", "documents", "commerce", "people", "security", "integrations", "account"]],
    ["a section list beats the area list", "staff", config, false, ["hardware"]],
    ["the platform owner", "director", undefined, true, ["account"]],
  ] as const)("%s", (_name, role, cfg, owner, keys) => {
    expect(visibleSettingsTabs(role, cfg, owner).map((t) => t.key)).toEqual(keys);
  });

  it("checks one key the way the till asks for the catalogue", () => {
    expect(canAccessSettingsSection("settings", "inventory", "staff", { "settings:inventory": ["manager"] })).toBe(false);
    expect(canAccessSettingsSection("settings", "inventory", "manager", { "settings:inventory": ["manager"] })).toBe(true);
  });

  it.each([
    ["Promo", "commerce"],
    ["receipt", "documents"],
    ["INVENTORY", "shop"],
    ["metrics", "people"],
    ["nonsense", null],
    [null, null],
  ])("tab=%s opens %s", (param, tab) => {
    expect(tabFromParam(param)).toBe(tab);
  });

  it("falls back to the first visible tab when the asked one is hidden", () => {
    const visible = visibleSettingsTabs("staff", { settings: ["director"], "settings:people": ["staff"] }, false);
    expect(chooseSettingsTab("hardware", visible)).toBe("people");
    expect(chooseSettingsTab(null, visible)).toBe("people");
  });

  it("lists each section of a tab once in the side list, the director's own only for a director", () => {
    expect(sectionsOfTab("people").map((e) => e.section)).toEqual([
      "settings-people-staff",
      "settings-people-metrics",
      "settings-people-diary",
    ]);
    const hidden = (role: string) => sectionsHiddenFrom(role, { diary_manager_roles: ["director", "manager"] }, true);
    expect(hidden("manager")).toEqual(["settings-shop-repair-statuses"]);
    expect(hidden("director")).toEqual([]);
    expect(sectionsOfTab("people", hidden("sales")).map((e) => e.section)).toEqual(["settings-people-staff", "settings-people-metrics"]);
    expect(sectionsOfTab("shop", hidden("sales")).map((e) => e.section)).not.toContain("settings-shop-repair-statuses");
  });

  it("lists the printer panels, in the side list and the search, only where the desktop program shows them", () => {
    const inBrowser = sectionsHiddenFrom("director", {}, false);
    expect(sectionsOfTab("hardware", inBrowser).map((e) => e.section)).toEqual(["settings-hw-toggles"]);
    expect(searchSettings("label printer", undefined, inBrowser)).toEqual([]);
    expect(sectionsOfTab("hardware", sectionsHiddenFrom("director", {}, true)).map((e) => e.section)).toEqual([
      "settings-hw-toggles",
      "settings-hw-usb",
      "settings-hw-label",
    ]);
    expect(searchSettings("label printer").map((e) => e.section)).toEqual(["settings-hw-label"]);
  });
});
