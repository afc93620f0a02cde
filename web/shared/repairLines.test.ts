import { describe, expect, it } from "vitest";
import { dedupeTimedByReceipt, dedupeTimedWithin } from "./repairLines";

describe("dedupeTimedByReceipt", () => {
  it("keeps the newest row of each receipt, as a plain first-seen filter does", () => {
    // Newest first, some times equal, receipts met again (padded or not), rows without one between.
    const rows: { id: string; receipt_number: string | null }[] = [];
    const times: number[] = [];
    let t = 1_800_000_000_000;
    for (let i = 0; i < 3000; i++) {
      if (i % 5 !== 0) t -= 1000;
      const n = (i * 7919) % 1400;
      const receipt = i % 9 === 0 ? null : i % 4 === 0 ? "   " : i % 6 === 0 ? ` RCP-${n} ` : `RCP-${n}`;
      rows.push({ id: `row-${i}`, receipt_number: receipt });
      times.push(t);
    }
    const seen = new Set<string>();
    const keep = rows.map((r) => {
      const receipt = (r.receipt_number ?? "").trim();
      if (!receipt) return true;
      if (seen.has(receipt)) return false;
      seen.add(receipt);
      return true;
    });
    // On equal times a receipt's row comes before one without.
    const expected = rows
      .map((r, i) => ({ r, time: times[i], hasReceipt: !!(r.receipt_number ?? "").trim() }))
      .filter((_, i) => keep[i])
      .sort((a, b) => b.time - a.time || Number(b.hasReceipt) - Number(a.hasReceipt));

    const out = dedupeTimedByReceipt(rows, Float64Array.from(times));
    expect(out.rows.map((r) => r.id)).toEqual(expected.map((e) => e.r.id));
    expect([...out.times]).toEqual(expected.map((e) => e.time));
  });

  // Receipts numbered in order come down the rows newest first; a repeat is met only after a run of
  // them (a higher one met again, the one just met again, one met again at the very end).
  const inOrder = Array.from({ length: 300 }, (_, i) => `R${String(1000 - i).padStart(5, "0")}`);
  it.each([
    ["all in order", inOrder],
    ["a higher one met again", [...inOrder.slice(0, 200), inOrder[10], ...inOrder.slice(200)]],
    ["the last one met again", [...inOrder.slice(0, 100), inOrder[99], ...inOrder.slice(100)]],
    ["one met again at the end", [...inOrder, inOrder[0]]],
    ["a lower one, then the order again", [...inOrder.slice(0, 50), "A1", ...inOrder.slice(50), "A1"]],
  ])("keeps the first row of each receipt when they come numbered in order (%s)", (_, receipts) => {
    const rows = receipts.map((receipt, i) => ({ id: `row-${i}`, receipt_number: receipt }));
    const times = Float64Array.from(rows, (_, i) => 1_000_000 - i);
    const firsts = rows.filter((r, i) => receipts.indexOf(r.receipt_number) === i);
    const out = dedupeTimedByReceipt(rows, times);
    expect(out.rows.map((r) => r.id)).toEqual(firsts.map((r) => r.id));
    expect(dedupeTimedWithin(rows, (r) => times[rows.indexOf(r)], 0, Infinity).rows).toEqual(out.rows);
  });
});

describe("dedupeTimedWithin", () => {
  // Newest first with equal times, receipts met again, rows without one or without a time, and rows
  // either side of the range; then the same rows out of order.
  const rows: { id: string; receipt_number: string | null; at: number }[] = [];
  let t = 10_000;
  for (let i = 0; i < 400; i++) {
    if (i % 3 !== 0) t -= 10;
    const receipt = i % 7 === 0 ? null : `RCP-${(i * 31) % 150}`;
    rows.push({ id: `row-${i}`, receipt_number: receipt, at: i % 50 === 0 ? NaN : t });
  }
  const [start, end] = [8000, 9500];
  const shuffled = rows.map((_, i) => rows[(i * 17) % rows.length]);

  it.each([
    ["newest first", rows],
    ["out of order", shuffled],
  ])("keeps the rows of the range as the dedupe over them does (%s)", (_, given) => {
    const inside = given.filter((r) => r.at >= start && r.at <= end);
    const expected = dedupeTimedByReceipt(
      inside,
      Float64Array.from(inside, (r) => r.at),
    );
    const out = dedupeTimedWithin(given, (r) => r.at, start, end);
    expect(out.rows.map((r) => r.id)).toEqual(expected.rows.map((r) => r.id));
    expect([...out.times]).toEqual([...expected.times]);
    expect(out.rows.length).toBeGreaterThan(50);
  });
});
