import { describe, expect, it } from "vitest";
import {
  closedDates,
  countLeaveDays,
  datesBetween,
  effectiveEntitlement,
  formatDateList,
  holidaySummary,
  holidayYearOf,
  leaveRuns,
  regionBankHolidays,
  weekStartMonday,
  type LeaveRequest,
  type Settings,
} from "./entitlement";

const monToSat = { id: "s1", working_days: [1, 2, 3, 4, 5, 6], created_at: "2020-01-01T09:00:00Z" };
const threeDays = { id: "s2", working_days: [2, 3, 4], created_at: "2020-01-01T09:00:00Z" };
const ew: Settings = { holiday_region: "uk-ew" };
const scot: Settings = { holiday_region: "uk-scotland" };

/** Wednesday 4 March 2026 is the Mon–Sat worker's rest day of that week. */
const restWeek = [{ staff_id: "s1", week_start: "2026-03-02", rest_date: "2026-03-04" }];

const req = (over: Partial<LeaveRequest>): LeaveRequest => ({
  staff_id: "s1",
  leave_type: "holiday",
  start_date: "2026-02-02",
  end_date: "2026-02-03",
  day_count: 2,
  status: "approved",
  ...over,
});

describe("entitlement and leave arithmetic", () => {
  it.each<[string, () => unknown, unknown]>([
    // Bank holidays by region and year, against the published lists.
    [
      "E&W 2025",
      () => regionBankHolidays("uk-ew", 2025),
      ["2025-01-01", "2025-04-18", "2025-04-21", "2025-05-05", "2025-05-26", "2025-08-25", "2025-12-25", "2025-12-26"],
    ],
    [
      "E&W 2026",
      () => regionBankHolidays("uk-ew", 2026),
      ["2026-01-01", "2026-04-03", "2026-04-06", "2026-05-04", "2026-05-25", "2026-08-31", "2026-12-25", "2026-12-28"],
    ],
    [
      "E&W 2027: Easter falls in March",
      () => regionBankHolidays("uk-ew", 2027),
      ["2027-01-01", "2027-03-26", "2027-03-29", "2027-05-03", "2027-05-31", "2027-08-30", "2027-12-27", "2027-12-28"],
    ],
    [
      "Scotland 2025: no Easter Monday, St Andrew's moved to Monday",
      () => regionBankHolidays("uk-scotland", 2025),
      ["2025-01-01", "2025-01-02", "2025-04-18", "2025-05-05", "2025-05-26", "2025-08-04", "2025-12-01", "2025-12-25", "2025-12-26"],
    ],
    [
      "Scotland 2027: 2 January moved to Monday 4th",
      () => regionBankHolidays("uk-scotland", 2027),
      ["2027-01-01", "2027-01-04", "2027-03-26", "2027-05-03", "2027-05-31", "2027-08-02", "2027-11-30", "2027-12-27", "2027-12-28"],
    ],
    [
      "NI 2026: the Twelfth on a Sunday moves to the 13th",
      () => regionBankHolidays("uk-ni", 2026),
      [
        "2026-01-01",
        "2026-03-17",
        "2026-04-03",
        "2026-04-06",
        "2026-05-04",
        "2026-05-25",
        "2026-07-13",
        "2026-08-31",
        "2026-12-25",
        "2026-12-28",
      ],
    ],
    [
      "NI 2027",
      () => regionBankHolidays("uk-ni", 2027),
      [
        "2027-01-01",
        "2027-03-17",
        "2027-03-26",
        "2027-03-29",
        "2027-05-03",
        "2027-05-31",
        "2027-07-12",
        "2027-08-30",
        "2027-12-27",
        "2027-12-28",
      ],
    ],
    ["E&W 2030, beyond any list", () => regionBankHolidays("uk-ew", 2030).slice(0, 3), ["2030-01-01", "2030-04-19", "2030-04-22"]],
    ["region none with no own dates", () => closedDates(2026, { holiday_region: "none" }).size, 0],
    [
      "own dates join the region's, only for their year",
      () => [
        ...closedDates(2026, {
          holiday_region: "none",
          custom_bank_holidays: ["2026-06-01", "2027-06-01"],
          manual_closed_days: [{ date: "2026-06-02" }, "junk"],
        }),
      ],
      ["2026-06-01", "2026-06-02"],
    ],

    // Working days a request takes.
    ["Fri–Tue over the early-May Monday, Mon–Sat worker", () => countLeaveDays(monToSat, "2026-05-01", "2026-05-05", [], ew), 3],
    ["Easter 2027 in E&W: Good Friday and Easter Monday off", () => countLeaveDays(monToSat, "2027-03-26", "2027-03-29", [], ew), 1],
    ["Easter 2027 in Scotland: Easter Monday is worked", () => countLeaveDays(monToSat, "2027-03-26", "2027-03-29", [], scot), 2],
    [
      "bank holidays counted when the shop says so",
      () => countLeaveDays(monToSat, "2027-03-26", "2027-03-29", [], { ...ew, exclude_bank_holidays_from_leave: false }),
      3,
    ],
    [
      "a week's own pattern wins over the default",
      () => countLeaveDays(monToSat, "2026-03-02", "2026-03-08", [{ staff_id: "s1", week_start: "2026-03-02", working_days: [1, 2] }], ew),
      2,
    ],
    [
      "1 and 5 March picked alone make two one-day rows",
      () =>
        leaveRuns(monToSat, ["2026-03-05", "2026-03-01", "2026-03-02"], "holiday", [], ew).map((r) => [
          r.start_date,
          r.end_date,
          r.day_count,
        ]),
      [
        ["2026-03-01", "2026-03-02", 1],
        ["2026-03-05", "2026-03-05", 1],
      ],
    ],
    [
      "a holiday over a scheduled rest day does not charge the rest day",
      () => leaveRuns(monToSat, datesBetween("2026-03-02", "2026-03-06"), "holiday", restWeek, ew).map((r) => r.day_count),
      [4],
    ],
    ["a rest entry still counts its own day", () => leaveRuns(monToSat, ["2026-03-04"], "rest", restWeek, ew).map((r) => r.day_count), [1]],
    [
      "a holiday across the holiday year's edge charges each day in its own year",
      () =>
        [2025, 2026].map(
          (year) =>
            holidaySummary(monToSat, null, [req({ start_date: "2025-12-27", end_date: "2026-01-07", day_count: 9 })], ew, year).used,
        ),
      [4, 5],
    ],
    [
      "the same with an April holiday year",
      () =>
        [2025, 2026].map(
          (year) =>
            holidaySummary(
              monToSat,
              null,
              [req({ start_date: "2026-03-30", end_date: "2026-04-08", day_count: 7 })],
              { ...ew, holiday_year_start_month: 4 },
              year,
            ).used,
        ),
      [2, 5],
    ],
    ["a run with no working day makes no row", () => leaveRuns(threeDays, ["2026-03-01", "2026-03-02"], "holiday", [], ew), []],
    [
      "Sunday belongs to the week before",
      () => [weekStartMonday("2026-03-08"), weekStartMonday("2026-03-04"), weekStartMonday("2026-03-02")],
      ["2026-03-02", "2026-03-02", "2026-03-02"],
    ],
    [
      "separate dates listed, a run as a range",
      () => [formatDateList(["2026-03-01", "2026-03-05"]), formatDateList(["2026-03-02", "2026-03-03"])],
      ["Sun, 1 Mar, Thu, 5 Mar", "2 Mar 2026 – 3 Mar 2026"],
    ],

    // Entitlement.
    ["full-time, whole year", () => effectiveEntitlement(monToSat, null, ew, 2026), 28],
    ["three days of six: pro rata by days", () => effectiveEntitlement(threeDays, null, ew, 2026), 14],
    [
      "full-time days set by the shop",
      () => effectiveEntitlement(threeDays, null, { holiday_full_time_days_per_week: 5, holiday_default_days_per_year: 25 }, 2026),
      15,
    ],
    [
      "joined half-way: about half, plus carry-over and adjustment",
      () =>
        effectiveEntitlement({ ...monToSat, created_at: "2026-07-02T10:00:00" }, { carried_over_days: 2, adjustment_days: -0.5 }, ew, 2026),
      15.5,
    ],
    [
      "joined after the year's end",
      () => effectiveEntitlement({ ...monToSat, created_at: "2027-02-01T10:00:00" }, { carried_over_days: 3 }, ew, 2026),
      3,
    ],
    [
      "pro rata off",
      () =>
        effectiveEntitlement(
          { ...monToSat, created_at: "2026-07-02T10:00:00" },
          { carried_over_days: 2 },
          { holiday_pro_rata_enabled: false },
          2026,
        ),
      30,
    ],
    [
      "days-worked override replaces the calculation",
      () => effectiveEntitlement(monToSat, { days_worked_override: 10, carried_over_days: 1.5, adjustment_days: 1 }, ew, 2026),
      12.5,
    ],
    [
      "holiday year from April",
      () => [holidayYearOf("2026-03-31", { holiday_year_start_month: 4 }), holidayYearOf("2026-04-01", { holiday_year_start_month: 4 })],
      [2025, 2026],
    ],
    [
      "used counts approved holiday in the year, pending apart, other types and years left out",
      () =>
        holidaySummary(
          monToSat,
          { carried_over_days: 1 },
          [
            req({}),
            req({ status: "pending", day_count: 1.5 }),
            req({ leave_type: "sick", day_count: 4 }),
            req({ start_date: "2025-12-30", end_date: "2025-12-31" }),
            req({ status: "declined" }),
            req({ staff_id: "s2" }),
          ],
          ew,
          2026,
        ),
      { entitled: 29, used: 2, pending: 1.5, remaining: 25.5 },
    ],
  ])("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });
});
