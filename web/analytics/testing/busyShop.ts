// A year of a busy shop's sales, made up the same way every time: stock items in a
// few categories, repairs paid at the till, refunds and trade-ins now and then.
export interface BusyShop {
  transactions: Record<string, unknown>[];
  repairs: Record<string, unknown>[];
  inventory: { id: string; item_name: string; category: string; cost_price: number; barcode: string }[];
  start: Date;
  end: Date;
  configuredCategories: string[];
  posServices: { id: string; name: string; parent_id: string | null }[];
}

const CATEGORIES = ["Cases", "Screen Protectors", "Cables", "Chargers", "Audio", "Phones"];
const METHODS = ["cash", "card", "card", "transfer"];

/** A small generator with a fixed seed, so every run sees the same shop. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const hex = (n: number, width: number) => n.toString(16).padStart(width, "0");
const uuid = (kind: number, n: number) => `${hex(kind, 8)}-0000-4000-8000-${hex(n, 12)}`;

export function busyShop(sales: number, end = new Date(2026, 11, 31, 23, 59, 59, 999)): BusyShop {
  const next = random(7);
  const inventory = Array.from({ length: 400 }, (_, i) => ({
    id: uuid(1, i),
    item_name: `${CATEGORIES[i % CATEGORIES.length]} item ${i}`,
    category: CATEGORIES[i % CATEGORIES.length],
    cost_price: 2 + (i % 40),
    barcode: String(5012345000000 + i),
  }));
  const repairs: Record<string, unknown>[] = [];
  const start = new Date(end.getFullYear(), 0, 1);
  const span = end.getTime() - start.getTime();
  const transactions: Record<string, unknown>[] = [];
  for (let i = 0; i < sales; i++) {
    const at = new Date(start.getTime() + Math.floor((i / sales) * span)).toISOString();
    const kind = next();
    const items: Record<string, unknown>[] = [];
    let type = "sale";
    let repairId: string | null = null;
    if (kind < 0.1) {
      repairId = uuid(2, repairs.length);
      repairs.push({
        id: repairId,
        ticket_number: `TKT-${hex(repairs.length, 6)}`,
        device_make: "Apple",
        device_model: "iPhone 13",
        created_at: at,
      });
      type = "repair_payment";
      items.push({ name: "Repair labour", qty: 1, unit_price: 60, source: "service", repair_id: repairId });
    }
    while (items.length < 3) {
      const item = inventory[Math.floor(next() * inventory.length)];
      const qty = 1 + Math.floor(next() * 3);
      const price = item.cost_price * 2 + 0.99;
      items.push({ id: item.id, name: item.item_name, qty, unit_price: price, line_total: price * qty, source: "inventory" });
    }
    if (kind > 0.98) items[2] = { name: "Trade-in iPhone 11", line_kind: "trade_in", qty: 1, unit_price: -40, line_total: -40 };
    if (kind > 0.97 && kind <= 0.98) type = "refund";
    const total = items.reduce((s, l) => s + Number(l.line_total ?? Number(l.unit_price) * Number(l.qty)), 0);
    transactions.push({
      id: uuid(3, i),
      shop_id: "shop",
      type,
      receipt_number: `RCP${hex(i, 10).toUpperCase()}`,
      created_at: at,
      subtotal: type === "refund" ? -total : total,
      total_amount: type === "refund" ? -total : total,
      tax_amount: 0,
      discount_amount: 0,
      payment_method: METHODS[i % METHODS.length],
      staff_id: `staff-${i % 3}`,
      staff_name: ["Alex Morgan", "Sam Patel", "Jo Reed"][i % 3],
      repair_id: repairId,
      items,
    });
  }
  return {
    transactions: transactions.reverse(),
    repairs,
    inventory,
    start,
    end,
    configuredCategories: CATEGORIES.concat(["Repair"]),
    posServices: [],
  };
}
