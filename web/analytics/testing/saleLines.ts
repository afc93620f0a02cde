// Sales for the figures' tests: a line of any category, the phone case the tests' stock holds, and a sale of lines.
export type Line = Record<string, unknown>;

/** The stock id of the phone case. */
export const CASE = "11111111-1111-4111-8111-111111111111";

export const line = (name: string, category: string, total: number, over: Line = {}): Line => ({
  name,
  category,
  qty: 1,
  line_total: total,
  ...over,
});

export const caseLine = (total = 20, over: Line = {}) => line("Phone Case", "Cases", total, { id: CASE, source: "inventory", ...over });

/** A line's money: its total, or its unit price times its quantity. */
export const lineGross = (l: Line) => (typeof l.line_total === "number" ? l.line_total : Number(l.unit_price ?? 0) * Number(l.qty ?? 1));

/** A sale of these lines, its totals theirs, with its receipt named after its id. */
export const saleRow = (id: string, at: string, items: Line[], over: Line = {}) => {
  const total = items.reduce((s, l) => s + lineGross(l), 0);
  return {
    id,
    type: "sale",
    receipt_number: `R-${id}`,
    created_at: at,
    subtotal: total,
    total_amount: total,
    payment_method: "cash",
    items,
    ...over,
  };
};
