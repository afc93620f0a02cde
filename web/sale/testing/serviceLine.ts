// A basket line of a service (a repair on the till), for tests that need one.
import type { BasketLine } from "../basket";

export function serviceLine(id: string, name: string, price: number, extra: Partial<BasketLine> = {}): BasketLine {
  return {
    id,
    name,
    price,
    original_price: price,
    qty: 1,
    tax_included: true,
    source: "service",
    line_discount_type: null,
    line_discount_value: 0,
    category: "Repairs",
    ...extra,
  } as BasketLine;
}
