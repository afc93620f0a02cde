// The periods the staff page reports on, as a start and end moment in local time.

export const PERIODS = ["today", "yesterday", "week", "last_week", "month", "last_month", "quarter", "year", "all", "custom"] as const;
export type PeriodKey = (typeof PERIODS)[number];

export interface Period {
  start: Date;
  end: Date;
}

export function periodLabel(key: PeriodKey): string {
  if (key === "all") return "All";
  if (key === "custom") return "Custom";
  return key.replace("_", " ");
}

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const endOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

/** A "YYYY-MM-DD" field value as local midnight; null when empty or malformed. */
function dayOf(text: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? "");
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

/**
 * The period `key` around `now`. Weeks start on Monday for the leaderboard and on Sunday for
 * commission and targets (`weekStart` 0).
 */
export function periodRange(
  key: PeriodKey,
  now: Date = new Date(),
  options: { weekStart?: 0 | 1; customStart?: string; customEnd?: string } = {},
): Period {
  const weekStart = options.weekStart ?? 1;
  const today = startOfDay(now);
  switch (key) {
    case "today":
      return { start: today, end: endOfDay(now) };
    case "yesterday":
      return { start: addDays(today, -1), end: endOfDay(addDays(today, -1)) };
    case "week":
    case "last_week": {
      const back = (today.getDay() - weekStart + 7) % 7;
      const start = addDays(today, -back - (key === "last_week" ? 7 : 0));
      return { start, end: key === "week" ? endOfDay(now) : endOfDay(addDays(start, 6)) };
    }
    case "month":
      return { start: new Date(now.getFullYear(), now.getMonth(), 1), end: endOfDay(now) };
    case "last_month":
      return { start: new Date(now.getFullYear(), now.getMonth() - 1, 1), end: endOfDay(new Date(now.getFullYear(), now.getMonth(), 0)) };
    case "quarter":
      return { start: new Date(now.getFullYear(), Math.floor(now.getMonth() / 3) * 3, 1), end: endOfDay(now) };
    case "year":
      return { start: new Date(now.getFullYear(), 0, 1), end: endOfDay(now) };
    case "all":
      return { start: new Date(2000, 0, 1), end: endOfDay(now) };
    case "custom":
      return {
        start: dayOf(options.customStart) ?? addDays(today, -30),
        end: endOfDay(dayOf(options.customEnd) ?? now),
      };
  }
}

/** Whether a stored time lies in the period; a missing or unreadable time does not. */
export function inPeriod(at: unknown, period: Period | null | undefined): boolean {
  if (!period) return true;
  if (typeof at !== "string" || !at) return false;
  const t = Date.parse(at);
  return Number.isFinite(t) && t >= period.start.getTime() && t <= period.end.getTime();
}
