// The periods the staff page reports on, as a start and end moment in local time.
import { statsPeriodRange } from "../analytics/periods";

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

/**
 * The period `key` around `now`, as the statistics count it (weeks from Sunday: commission and
 * targets), or with weeks from Monday (`weekStart` 1, the leaderboard's default).
 */
export function periodRange(
  key: PeriodKey,
  now: Date = new Date(),
  options: { weekStart?: 0 | 1; customStart?: string; customEnd?: string } = {},
): Period {
  if ((options.weekStart ?? 1) === 1 && (key === "week" || key === "last_week")) {
    const today = startOfDay(now);
    const start = addDays(today, -((today.getDay() + 6) % 7) - (key === "last_week" ? 7 : 0));
    return { start, end: key === "week" ? endOfDay(now) : endOfDay(addDays(start, 6)) };
  }
  const { start, end } = statsPeriodRange(key, options.customStart, options.customEnd, now);
  return { start, end: key === "custom" ? endOfDay(end) : end };
}

/** Whether a stored time lies in the period; a missing or unreadable time does not. */
export function inPeriod(at: unknown, period: Period | null | undefined): boolean {
  if (!period) return true;
  if (typeof at !== "string" || !at) return false;
  const t = Date.parse(at);
  return Number.isFinite(t) && t >= period.start.getTime() && t <= period.end.getTime();
}
