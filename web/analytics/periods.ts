// The date ranges the sales pages offer, in local time. The statistics page's
// week runs from Sunday, the sales records' week from Monday; an end of day is
// 23:59:59.999, so that a range ending on a date holds all of that date.

export type StatsPeriodKey = "today" | "yesterday" | "week" | "last_week" | "month" | "last_month" | "quarter" | "year" | "all" | "custom";

export type SalesPeriodKey = "today" | "yesterday" | "week" | "month" | "quarter" | "all" | "custom";

export interface PeriodRange {
  label: string;
  start: Date;
  end: Date;
}

export const STATS_PERIODS: { key: StatsPeriodKey; label: string }[] = [
  { key: "today", label: "Today" },
  { key: "yesterday", label: "Yesterday" },
  { key: "week", label: "This Week" },
  { key: "last_week", label: "Last Week" },
  { key: "month", label: "This Month" },
  { key: "last_month", label: "Last Month" },
  { key: "quarter", label: "This Quarter" },
  { key: "year", label: "This Year" },
  { key: "all", label: "All Time" },
  { key: "custom", label: "Custom" },
];

export const SALES_PERIODS: { key: SalesPeriodKey; label: string }[] = [
  { key: "today", label: "Today" },
  { key: "yesterday", label: "Yesterday" },
  { key: "week", label: "Week" },
  { key: "month", label: "Month" },
  { key: "quarter", label: "Quarter" },
  { key: "all", label: "All" },
  { key: "custom", label: "Custom" },
];

const dayStart = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const dayEnd = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

/** A "YYYY-MM-DD" text as a local date, or null when it is not three numbers. */
function parseLocalDate(text: string | null | undefined): Date | null {
  const m = /^\s*(\d{1,4})-(\d{1,2})-(\d{1,2})\s*$/.exec(text ?? "");
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(d.getTime()) ? null : d;
}

const quarterStart = (now: Date) => new Date(now.getFullYear(), Math.floor(now.getMonth() / 3) * 3, 1);

/** The ranges both pages read alike: today, yesterday, this month and this quarter. */
function sharedRange(key: string, now: Date): { start: Date; end: Date } | null {
  const today = dayStart(now);
  switch (key) {
    case "today":
      return { start: today, end: dayEnd(now) };
    case "yesterday": {
      const y = addDays(today, -1);
      return { start: y, end: dayEnd(y) };
    }
    case "month":
      return { start: new Date(now.getFullYear(), now.getMonth(), 1), end: dayEnd(now) };
    case "quarter":
      return { start: quarterStart(now), end: dayEnd(now) };
    default:
      return null;
  }
}

export function statsPeriodRange(
  key: StatsPeriodKey | string,
  customStart?: string | null,
  customEnd?: string | null,
  now: Date = new Date(),
): PeriodRange {
  const label = STATS_PERIODS.find((p) => p.key === key)?.label ?? "Today";
  const today = dayStart(now);
  const endToday = dayEnd(now);
  const shared = sharedRange(key, now);
  if (shared) return { label, ...shared };
  switch (key) {
    case "week":
      return { label, start: addDays(today, -today.getDay()), end: endToday };
    case "last_week": {
      const sunday = addDays(today, -today.getDay());
      return { label, start: addDays(sunday, -7), end: dayEnd(addDays(sunday, -1)) };
    }
    case "last_month":
      return {
        label,
        start: new Date(now.getFullYear(), now.getMonth() - 1, 1),
        end: dayEnd(new Date(now.getFullYear(), now.getMonth(), 0)),
      };
    case "year":
      return { label, start: new Date(now.getFullYear(), 0, 1), end: endToday };
    case "all":
      return { label, start: new Date(2000, 0, 1), end: endToday };
    case "custom": {
      const s = parseLocalDate(customStart);
      const e = parseLocalDate(customEnd);
      return {
        label,
        start: s ?? addDays(today, -30),
        end: e ? dayEnd(e) : endToday,
      };
    }
    default:
      return { label: "Today", start: today, end: endToday };
  }
}

export function salesPeriodRange(
  key: SalesPeriodKey | string,
  customStart?: string | null,
  customEnd?: string | null,
  now: Date = new Date(),
): PeriodRange {
  const label = SALES_PERIODS.find((p) => p.key === key)?.label ?? "Today";
  const today = dayStart(now);
  const endToday = dayEnd(now);
  const shared = sharedRange(key, now);
  if (shared) return { label, ...shared };
  switch (key) {
    case "week":
      return { label, start: addDays(today, -((today.getDay() + 6) % 7)), end: endToday };
    case "all":
      return { label, start: new Date(2020, 0, 1), end: endToday };
    case "custom": {
      const given = (t: string | null | undefined) => (t ?? "").trim() !== "";
      const s = given(customStart) ? parseLocalDate(customStart) : null;
      const e = given(customEnd) ? parseLocalDate(customEnd) : null;
      // A date that is typed but unreadable makes the whole range the last 30 days.
      if ((given(customStart) && !s) || (given(customEnd) && !e)) return { label, start: addDays(today, -30), end: endToday };
      return { label, start: s ?? addDays(today, -30), end: e ? dayEnd(e) : endToday };
    }
    default:
      return { label: "Today", start: today, end: endToday };
  }
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The shop's own calendar date of a moment, "YYYY-MM-DD" (its local date, not the UTC one). */
export function localDayKey(at: Date | number): string {
  const d = at instanceof Date ? at : new Date(at);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The shop's local date of a time, worked out once a day: sales come in time order, most of a day together. */
export function localDayKeys(): (time: number) => string {
  let from = Infinity;
  let to = -Infinity;
  let key = "";
  return (time) => {
    if (time >= from && time < to) return key;
    const d = new Date(time);
    from = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
    to = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
    key = localDayKey(d);
    return key;
  };
}

const shortDay = (d: Date) => d.toLocaleDateString("en-GB", { weekday: "short", day: "numeric", month: "short", year: "numeric" });

/** The sales records' period as the printed summary names it. */
export function salesPeriodLabel(key: SalesPeriodKey | string, range: PeriodRange): string {
  const label = SALES_PERIODS.find((p) => p.key === key)?.label ?? "Today";
  if (key === "today" || key === "yesterday") return `${label} — ${shortDay(range.start)}`;
  if (key === "all") return `All — to ${shortDay(range.end)}`;
  return `${label} — ${shortDay(range.start)} to ${shortDay(range.end)}`;
}

function timeOf(value: unknown): number {
  if (value instanceof Date) return value.getTime();
  if (value === null || value === undefined || value === "") return NaN;
  return typeof value === "number" ? value : Date.parse(String(value));
}

/** Whether the time is present and lies between start and end, both included. */
export function isWithinPeriod(time: unknown, start: Date | string | number, end: Date | string | number): boolean {
  const t = timeOf(time);
  return Number.isFinite(t) && t >= timeOf(start) && t <= timeOf(end);
}
