import { describe, expect, it } from "vitest";
import { canManageDiary } from "./diaryAccess";
import { cleanStaffPin, diaryColumns, diaryDraftFromForm, parseDayList } from "./peopleSettings";

describe("people settings entries", () => {
  it.each([
    ["12a3-45", "1234"],
    ["99", "99"],
  ])("the staff PIN field keeps %j as %j", (typed, kept) => {
    expect(cleanStaffPin(typed)).toBe(kept);
  });

  it("keeps only ISO dates from lines and commas", () => {
    expect(parseDayList("2026-12-24, 2026-12-31\n24/12/2026\n 2027-01-02 ")).toEqual(["2026-12-24", "2026-12-31", "2027-01-02"]);
  });

  it("always leads the diary managers with director and clamps the start month", () => {
    const draft = {
      ...diaryDraftFromForm({}),
      managerRoles: ["admin", "director"],
      startMonth: "15",
      fullTimeDays: "x",
      workingDays: [6, 1, 1],
    };
    expect(diaryColumns(draft)).toMatchObject({
      diary_manager_roles: ["director", "admin"],
      holiday_year_start_month: 12,
      holiday_full_time_days_per_week: null,
      shop_working_days: [1, 6],
    });
  });
});

describe("who manages the staff diary", () => {
  it.each<[string | null, unknown, boolean]>([
    ["director", ["admin"], true],
    ["admin", null, true],
    ["manager", null, false],
    ["manager", ["director", "manager"], true],
    ["admin", ["director", "manager"], false],
    [null, null, false],
  ])("%s with %j → %s", (role, roles, allowed) => {
    expect(canManageDiary(role, { diary_manager_roles: roles })).toBe(allowed);
  });
});
