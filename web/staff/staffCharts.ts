// The figures the leaderboard's charts draw, from the period's revenue lines.
import type { LeaderboardRow, RevenueLine } from "./commission";
import { localDate } from "./entitlement";
import { roundMoney as round } from "../shared/money";

export interface Slice {
  name: string;
  value: number;
  colour: string;
  percent: number;
}

/** Repair labour, accessories and retail as shares of the whole; slices under 2 % join "Other". */
export function revenueSplit(lines: readonly RevenueLine[]): Slice[] {
  const sum = (b: RevenueLine["bucket"]) => lines.filter((l) => l.bucket === b).reduce((s, l) => s + l.amount, 0);
  const parts = [
    { name: "Repair labour", value: sum("repair_labour"), colour: "#10b981" },
    { name: "Repair accessories", value: sum("repair_accessories"), colour: "#3b82f6" },
    { name: "Retail", value: sum("retail"), colour: "#f59e0b" },
  ].filter((p) => p.value > 0);
  const whole = parts.reduce((s, p) => s + p.value, 0);
  if (whole <= 0) return [];
  const big = parts.filter((p) => p.value / whole >= 0.02);
  const small = parts.filter((p) => p.value / whole < 0.02);
  const out = big.map((p) => ({ ...p, value: round(p.value), percent: Math.round((p.value / whole) * 100) }));
  if (small.length) {
    const value = small.reduce((s, p) => s + p.value, 0);
    out.push({ name: "Other", value: round(value), colour: "#64748b", percent: Math.round((value / whole) * 100) });
  }
  return out;
}

export interface DayPoint {
  date: string;
  total: number;
  repair: number;
  retail: number;
}

export function revenueByDay(lines: readonly RevenueLine[]): DayPoint[] {
  const by = new Map<string, DayPoint>();
  for (const l of lines) {
    const date = localDate(new Date(l.createdAt));
    const p = by.get(date) ?? { date, total: 0, repair: 0, retail: 0 };
    p.total = round(p.total + l.amount);
    if (l.bucket === "retail") p.retail = round(p.retail + l.amount);
    else p.repair = round(p.repair + l.amount);
    by.set(date, p);
  }
  return [...by.values()].sort((a, b) => a.date.localeCompare(b.date));
}

export function topCategories(lines: readonly RevenueLine[], n = 8): { name: string; value: number }[] {
  const by = new Map<string, number>();
  for (const l of lines) if (l.category) by.set(l.category, round((by.get(l.category) ?? 0) + l.amount));
  return [...by]
    .map(([name, value]) => ({ name, value }))
    .sort((a, b) => b.value - a.value)
    .slice(0, n);
}

export function staffComparison(rows: readonly LeaderboardRow[]): { name: string; total: number; repair: number; retail: number }[] {
  return rows
    .filter((r) => r.revenue.total !== 0)
    .map((r) => ({
      name: r.name,
      total: r.revenue.total,
      repair: round(r.revenue.repair_labour + r.revenue.repair_accessories),
      retail: r.revenue.retail,
    }));
}
