import { buildRepairLists } from "./repairLists";
import type { TillRepair } from "./repairBasket";

const NOW = Date.parse("2026-03-10T12:00:00.000Z");
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();
const repair = (id: string, status: string, extra: Partial<TillRepair> = {}): TillRepair => ({
  id,
  shop_id: "s1",
  status,
  quoted_price: 80,
  amount_paid: 0,
  ...extra,
});
const sale = (lines: Record<string, unknown>[], extra: Record<string, unknown> = {}) => ({
  id: `t-${Math.random()}`,
  type: "sale",
  items: lines,
  total_amount: lines.reduce((s, l) => s + Number(l.line_total ?? 0), 0),
  ...extra,
});

describe("the till's repair lists", () => {
  it("lists ready and lately collected repairs with money owed, each paid only by the sales that name it", async () => {
    const repairs = [
      repair("r-deposit", "ready"),
      repair("r-paid", "ready"),
      repair("r-open", "ready"),
      repair("r-due", "collected", { collected_at: daysAgo(2) }),
      repair("r-old", "collected", { collected_at: daysAgo(10) }),
      repair("r-booked", "booked_in"),
    ];
    const txs = [
      // A deposit line of one repair, the whole sale of another, and a sale of something else.
      sale([{ id: "deposit-r-deposit-1", name: "Deposit", line_total: 30 }]),
      sale([], { repair_id: "r-paid", total_amount: 80 }),
      sale([{ id: "item-1", name: "Cable", line_total: 80, source: "inventory" }]),
      sale([{ id: "r-due", repair_id: "r-due", name: "Repair: phone", line_total: 20 }]),
    ];
    const lists = await buildRepairLists(repairs, txs, NOW);
    const shown = (list: typeof lists.collection) => list.map((e) => [e.repair.id, e.balance]);
    expect(shown(lists.collection)).toEqual([
      ["r-deposit", 50],
      ["r-open", 80],
    ]);
    expect(shown(lists.due)).toEqual([["r-due", 60]]);
  });
});
