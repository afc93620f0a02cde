// The staff diary's arithmetic: working patterns, holiday years, entitlement with pro rata and
// carry-over, bank holidays by UK region, and the working days a piece of leave takes. Dates are
// "YYYY-MM-DD" strings of the shop's calendar; weekdays are 0 (Sunday) to 6.

export type Settings = Record<string, unknown> | null | undefined;

export interface StaffPattern {
  id?: string;
  working_days?: unknown;
  days_per_week?: unknown;
  created_at?: string | null;
}

export interface EntitlementRow {
  entitled_days?: unknown;
  carried_over_days?: unknown;
  adjustment_days?: unknown;
  days_worked_override?: unknown;
}

export interface WeekRow {
  staff_id: string;
  week_start: string;
  rest_date?: string | null;
  working_days?: unknown;
  days_per_week?: unknown;
}

export interface LeaveRequest {
  id?: string;
  staff_id: string;
  leave_type: string;
  start_date: string;
  end_date: string;
  day_count?: unknown;
  status: string;
}

const DAY_MS = 86_400_000;
const num = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const round1 = (n: number) => Math.round(n * 10) / 10;

// ---- Dates as day numbers (days since 1970-01-01), free of time zones and clock changes.

function dayNumber(date: string): number {
  const [y, m, d] = date.slice(0, 10).split("-").map(Number);
  return Math.round(Date.UTC(y, m - 1, d) / DAY_MS);
}

function dateOfDay(day: number): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

function ymd(y: number, m: number, d: number): string {
  return dateOfDay(Math.round(Date.UTC(y, m - 1, d) / DAY_MS));
}

export function weekdayOf(date: string): number {
  return (((dayNumber(date) + 4) % 7) + 7) % 7; // 1970-01-01 was a Thursday
}

export function addDays(date: string, n: number): string {
  return dateOfDay(dayNumber(date) + n);
}

/** Every date from `start` to `end`, both included. */
export function datesBetween(start: string, end: string): string[] {
  const out: string[] = [];
  for (let d = dayNumber(start), last = dayNumber(end); d <= last; d++) out.push(dateOfDay(d));
  return out;
}

/** The Monday of the date's week; a Sunday belongs to the week that began six days earlier. */
export function weekStartMonday(date: string): string {
  return addDays(date, -((weekdayOf(date) + 6) % 7));
}

/** The local calendar date of a moment. */
export function localDate(at: Date = new Date()): string {
  return ymd(at.getFullYear(), at.getMonth() + 1, at.getDate());
}

// ---- Working patterns.

function weekdays(v: unknown): number[] | null {
  if (!Array.isArray(v)) return null;
  const days = [...new Set(v.map(Number).filter((d) => Number.isInteger(d) && d >= 0 && d <= 6))].sort();
  return days.length ? days : null;
}

export function shopWorkingDays(settings: Settings): number[] {
  return weekdays(settings?.shop_working_days) ?? [1, 2, 3, 4, 5, 6];
}

export function staffWorkingDays(staff: StaffPattern, settings: Settings): number[] {
  return weekdays(staff.working_days) ?? shopWorkingDays(settings);
}

export function staffDaysPerWeek(staff: StaffPattern, settings: Settings): number {
  const stated = num(staff.days_per_week);
  if (stated > 0) return stated;
  return weekdays(staff.working_days)?.length || shopWorkingDays(settings).length || 5;
}

function fullTimeDaysPerWeek(settings: Settings): number {
  const stated = num(settings?.holiday_full_time_days_per_week);
  return stated > 0 ? stated : shopWorkingDays(settings).length || 5;
}

export function calculatedEntitlement(staff: StaffPattern, settings: Settings): number {
  const perYear = settings?.holiday_default_days_per_year == null ? 28 : num(settings.holiday_default_days_per_year);
  return round1((perYear * staffDaysPerWeek(staff, settings)) / fullTimeDaysPerWeek(settings));
}

// ---- Holiday years.

function startMonth(settings: Settings): number {
  const m = Math.trunc(num(settings?.holiday_year_start_month));
  return m >= 1 && m <= 12 ? m : 1;
}

export function holidayYearOf(date: string, settings: Settings): number {
  const [y, m] = date.split("-").map(Number);
  return m < startMonth(settings) ? y - 1 : y;
}

/** The first and last dates of a holiday year. */
function holidayYearRange(year: number, settings: Settings): { start: string; end: string } {
  const m = startMonth(settings);
  const start = ymd(year, m, 1);
  return { start, end: addDays(ymd(year + 1, m, 1), -1) };
}

export function effectiveEntitlement(
  staff: StaffPattern,
  row: EntitlementRow | null | undefined,
  settings: Settings,
  year: number,
): number {
  const extra = num(row?.carried_over_days) + num(row?.adjustment_days);
  if (row?.days_worked_override != null && row.days_worked_override !== "") return round1(num(row.days_worked_override) + extra);
  const calculated = calculatedEntitlement(staff, settings);
  if (settings?.holiday_pro_rata_enabled === false) return round1(calculated + extra);
  const { start, end } = holidayYearRange(year, settings);
  const joined = staff.created_at ? localDate(new Date(staff.created_at)) : start;
  const from = Math.max(dayNumber(joined), dayNumber(start));
  const total = Math.max(1, dayNumber(end) - dayNumber(start) + 1);
  const fraction = from > dayNumber(end) ? 0 : (dayNumber(end) - from + 1) / total;
  return round1(round1(calculated * fraction) + extra);
}

type Member = StaffPattern & { id: string };

/**
 * The days of a request charged to a holiday year: all of them when it lies inside the year; for a
 * request across the year's edge, the share of its days that are working days inside the year.
 */
function chargedInYear(r: LeaveRequest, staff: Member, year: number, settings: Settings, weeks: readonly WeekRow[]): number {
  const { start, end } = holidayYearRange(year, settings);
  if (r.start_date > end || r.end_date < start) return 0;
  const days = num(r.day_count);
  if (r.start_date >= start && r.end_date <= end) return days;
  const whole = countLeaveDays(staff, r.start_date, r.end_date, weeks, settings);
  if (whole <= 0) return 0;
  const part = countLeaveDays(staff, r.start_date < start ? start : r.start_date, r.end_date > end ? end : r.end_date, weeks, settings);
  return round1((days * part) / whole);
}

function holidayDays(
  requests: readonly LeaveRequest[],
  staff: Member,
  status: string,
  year: number,
  settings: Settings,
  weeks: readonly WeekRow[],
): number {
  return round1(
    requests
      .filter((r) => r.staff_id === staff.id && r.leave_type === "holiday" && r.status === status)
      .reduce((s, r) => s + chargedInYear(r, staff, year, settings, weeks), 0),
  );
}

export const usedHolidayDays = (
  reqs: readonly LeaveRequest[],
  staff: Member,
  year: number,
  settings: Settings,
  weeks: readonly WeekRow[] = [],
) => holidayDays(reqs, staff, "approved", year, settings, weeks);
const pendingHolidayDays = (reqs: readonly LeaveRequest[], staff: Member, year: number, settings: Settings, weeks: readonly WeekRow[]) =>
  holidayDays(reqs, staff, "pending", year, settings, weeks);

export interface HolidaySummary {
  entitled: number;
  used: number;
  pending: number;
  remaining: number;
}

export function holidaySummary(
  staff: StaffPattern & { id: string },
  row: EntitlementRow | null | undefined,
  requests: readonly LeaveRequest[],
  settings: Settings,
  year: number,
  weeks: readonly WeekRow[] = [],
): HolidaySummary {
  const entitled = effectiveEntitlement(staff, row, settings, year);
  const used = usedHolidayDays(requests, staff, year, settings, weeks);
  const pending = pendingHolidayDays(requests, staff, year, settings, weeks);
  return { entitled, used, pending, remaining: round1(entitled - used - pending) };
}

// ---- Bank holidays.

/** Easter Sunday of a Gregorian year (the anonymous Gregorian computus). */
function easterSunday(year: number): string {
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const month = Math.floor((h + l - 7 * m + 114) / 31);
  const day = ((h + l - 7 * m + 114) % 31) + 1;
  return ymd(year, month, day);
}

function nthMonday(year: number, month: number, n: number): string {
  const first = ymd(year, month, 1);
  return addDays(first, ((8 - weekdayOf(first)) % 7) + 7 * (n - 1));
}

function lastMonday(year: number, month: number): string {
  const last = addDays(ymd(month === 12 ? year + 1 : year, month === 12 ? 1 : month + 1, 1), -1);
  return addDays(last, -((weekdayOf(last) + 6) % 7));
}

/**
 * The region's bank holidays of a year, by the statutory rules: a fixed-date holiday that falls
 * on a weekend (or on a day another holiday already took) moves to the next free weekday.
 */
export function regionBankHolidays(region: string, year: number): string[] {
  if (region === "none") return [];
  const scotland = region === "uk-scotland";
  const ni = region === "uk-ni";
  const easter = easterSunday(year);
  const taken = new Set<string>([
    addDays(easter, -2),
    ...(scotland ? [] : [addDays(easter, 1)]),
    nthMonday(year, 5, 1),
    lastMonday(year, 5),
    scotland ? nthMonday(year, 8, 1) : lastMonday(year, 8),
  ]);
  const fixed: [number, number][] = [[1, 1]];
  if (scotland) fixed.push([1, 2], [11, 30]);
  if (ni) fixed.push([3, 17], [7, 12]);
  fixed.push([12, 25], [12, 26]);
  for (const [m, d] of fixed) {
    let date = ymd(year, m, d);
    while (weekdayOf(date) === 0 || weekdayOf(date) === 6 || taken.has(date)) date = addDays(date, 1);
    taken.add(date);
  }
  return [...taken].sort();
}

const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

function listedDates(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((e) => {
    const text = typeof e === "string" ? e : e && typeof e === "object" ? (e as { date?: unknown }).date : null;
    return typeof text === "string" && DATE_RE.test(text.trim()) ? [text.trim()] : [];
  });
}

/** The shop's closed dates of a year: the region's bank holidays and its own listed dates. */
export function closedDates(year: number, settings: Settings): Set<string> {
  const region = typeof settings?.holiday_region === "string" && settings.holiday_region ? settings.holiday_region : "uk-ew";
  return new Set([
    ...regionBankHolidays(region, year),
    ...listedDates(settings?.custom_bank_holidays).filter((d) => d.startsWith(`${year}-`)),
    ...listedDates(settings?.manual_closed_days).filter((d) => d.startsWith(`${year}-`)),
  ]);
}

// ---- Leave.

/** The weekdays a member works in the week of `date`: the week's own pattern first. */
export function workingDaysForDate(
  staff: StaffPattern & { id: string },
  date: string,
  weeks: readonly WeekRow[],
  settings: Settings,
): number[] {
  const monday = weekStartMonday(date);
  const week = weeks.find((w) => w.staff_id === staff.id && w.week_start === monday);
  return weekdays(week?.working_days) ?? staffWorkingDays(staff, settings);
}

/**
 * The dates among `dates` that the member works, leaving out closed dates unless the shop counts them
 * and, unless `restDays` says otherwise, the member's scheduled rest days (a day off already).
 */
function workingDates(
  staff: StaffPattern & { id: string },
  dates: readonly string[],
  weeks: readonly WeekRow[],
  settings: Settings,
  restDays: "skip" | "count" = "skip",
): string[] {
  const rest = new Set(restDays === "skip" ? weeks.filter((w) => w.staff_id === staff.id && w.rest_date).map((w) => w.rest_date) : []);
  const skipClosed = settings?.exclude_bank_holidays_from_leave !== false;
  const closedByYear = new Map<number, Set<string>>();
  const closed = (date: string) => {
    const y = Number(date.slice(0, 4));
    if (!closedByYear.has(y)) closedByYear.set(y, closedDates(y, settings));
    return closedByYear.get(y)!.has(date);
  };
  return dates.filter(
    (d) => workingDaysForDate(staff, d, weeks, settings).includes(weekdayOf(d)) && !rest.has(d) && !(skipClosed && closed(d)),
  );
}

export function countLeaveDays(
  staff: StaffPattern & { id: string },
  start: string,
  end: string,
  weeks: readonly WeekRow[],
  settings: Settings,
): number {
  return workingDates(staff, datesBetween(start, end), weeks, settings).length;
}

/** Runs of consecutive dates, each run in order. */
function groupConsecutiveDates(dates: readonly string[]): string[][] {
  const sorted = [...new Set(dates)].sort();
  const runs: string[][] = [];
  for (const d of sorted) {
    const run = runs[runs.length - 1];
    if (run && dayNumber(d) === dayNumber(run[run.length - 1]) + 1) run.push(d);
    else runs.push([d]);
  }
  return runs;
}

const at = (date: string) => new Date(dayNumber(date) * DAY_MS);
const dayMonthYear = (date: string) =>
  at(date).toLocaleDateString("en-GB", { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" });

export function formatDateRange(start: string, end: string): string {
  return start === end ? dayMonthYear(start) : `${dayMonthYear(start)} – ${dayMonthYear(end)}`;
}

export function formatDateList(dates: readonly string[]): string {
  const runs = groupConsecutiveDates(dates);
  if (runs.length === 1 && runs[0].length > 1) return formatDateRange(runs[0][0], runs[0][runs[0].length - 1]);
  return runs
    .flat()
    .map((d) => {
      const weekday = at(d).toLocaleDateString("en-GB", { weekday: "short", timeZone: "UTC" });
      return `${weekday}, ${at(d).toLocaleDateString("en-GB", { day: "numeric", month: "short", timeZone: "UTC" })}`;
    })
    .join(", ");
}

/** The members resting on a date: approved rest entries covering it and week rows naming it. */
export function restOnDate(weeks: readonly WeekRow[], requests: readonly LeaveRequest[], date: string): string[] {
  const ids = new Set<string>();
  for (const r of requests)
    if (r.leave_type === "rest" && r.status === "approved" && r.start_date <= date && r.end_date >= date) ids.add(r.staff_id);
  for (const w of weeks) if (w.rest_date === date) ids.add(w.staff_id);
  return [...ids];
}

export interface LeaveRun {
  start_date: string;
  end_date: string;
  day_count: number;
  dates: string[];
}

/**
 * The request rows a set of picked dates makes: one per run of consecutive dates, each counting
 * the member's working days in it. Runs with no working day make no row.
 */
export function leaveRuns(
  staff: StaffPattern & { id: string },
  dates: readonly string[],
  type: string,
  weeks: readonly WeekRow[],
  settings: Settings,
): LeaveRun[] {
  return groupConsecutiveDates(dates).flatMap((run) => {
    const start = run[0];
    const end = run[run.length - 1];
    const days =
      type === "rest" ? workingDates(staff, run, weeks, settings, "count").length : countLeaveDays(staff, start, end, weeks, settings);
    return days > 0 ? [{ start_date: start, end_date: end, day_count: days, dates: run }] : [];
  });
}

export const LEAVE_TYPES = [
  ["holiday", "Holiday"],
  ["sick", "Sick"],
  ["unpaid", "Unpaid"],
  ["other", "Other"],
  ["overtime", "Overtime (extra day worked)"],
  ["rest", "Weekly rest day (scheduled off)"],
] as const;

export function leaveLabel(type: string): string {
  return LEAVE_TYPES.find(([k]) => k === type)?.[1] ?? type;
}
