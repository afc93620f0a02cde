// The till basket as one reducer: every change to the lines and the order
// discount is an action, so that the page hands rows a single stable dispatch
// and a row redraws only when its own line changes.
import {
  addServiceTile,
  addStockItem,
  changeLineQty,
  clearLineDiscount,
  removeLine,
  setLineFixedOff,
  setLinePercentOff,
  setLineProductName,
  setLineUnitAmount,
  type BasketLine,
  type LineExtras,
  type StockItemRef,
} from "../sale/basket";
import type { TileRef } from "../stock/catalogue";
import { repairIdOfLine } from "../sale/repairLines";
import { canOrderLine } from "../sale/orderBasket";

export type OrderDiscountType = "fixed" | "percent";

export interface BasketState {
  basket: BasketLine[];
  /** The repair the till was opened for; its lines come from the repairs page. */
  linkedRepairId: string | null;
  orderDiscountType: OrderDiscountType;
  orderDiscountValue: number;
}

export type BasketAction =
  | { type: "add-item"; item: StockItemRef; tile: TileRef | null; price?: number | null; extras?: LineExtras }
  | { type: "add-service"; tile: TileRef; price?: number | null; extras?: LineExtras }
  | { type: "add-line"; line: BasketLine }
  /** Lines of a repair or an order balance; `link` makes that repair the one the till is for. */
  | { type: "add-lines"; lines: BasketLine[]; link?: string | null }
  | { type: "link-repair"; id: string | null }
  | { type: "toggle-order"; id: string }
  | { type: "qty"; id: string; delta: number }
  | { type: "remove"; id: string }
  | { type: "unit"; id: string; amount: number }
  | { type: "percent-off"; id: string; percent: number }
  | { type: "fixed-off"; id: string; perUnit: number }
  | { type: "clear-discount"; id: string }
  | { type: "note"; id: string; note: string }
  | { type: "product-name"; id: string; text: string; tile: TileRef | null }
  | { type: "order-discount-type"; value: OrderDiscountType }
  | { type: "order-discount-value"; value: number }
  | { type: "restore"; state: Partial<BasketState> }
  | { type: "clear" };

export const EMPTY_BASKET: BasketState = { basket: [], linkedRepairId: null, orderDiscountType: "percent", orderDiscountValue: 0 };

/** The state with these lines; the same state when no line changed, so nothing redraws. */
function withLines(state: BasketState, basket: BasketLine[]): BasketState {
  const same = basket.length === state.basket.length && basket.every((line, i) => line === state.basket[i]);
  return same ? state : { ...state, basket };
}

/** A repair whose last line left the basket is no longer the one the till is for. */
function unlinkWhenGone(before: BasketState, after: BasketState): BasketState {
  const linked = before.linkedRepairId;
  if (!linked || after === before) return after;
  const had = before.basket.some((l) => repairIdOfLine(l) === linked);
  const has = after.basket.some((l) => repairIdOfLine(l) === linked);
  return had && !has ? { ...after, linkedRepairId: null } : after;
}

export function basketReducer(state: BasketState, action: BasketAction): BasketState {
  const lines = state.basket;
  switch (action.type) {
    case "add-item":
      return withLines(state, addStockItem(lines, action.item, { ...action.extras, tile: action.tile, price: action.price }).basket);
    case "add-service":
      return withLines(state, addServiceTile(lines, action.tile, { ...action.extras, price: action.price }).basket);
    case "add-line":
      return withLines(state, [...lines, action.line]);
    case "add-lines": {
      const next = withLines(state, [...lines, ...action.lines]);
      return action.link ? { ...next, linkedRepairId: action.link } : next;
    }
    case "link-repair":
      return { ...state, linkedRepairId: action.id };
    case "toggle-order":
      return withLines(
        state,
        lines.map((l) => (l.id === action.id && canOrderLine(l) ? { ...l, to_order: !l.to_order } : l)),
      );
    case "qty":
      return unlinkWhenGone(state, withLines(state, changeLineQty(lines, action.id, action.delta)));
    case "remove":
      return unlinkWhenGone(state, withLines(state, removeLine(lines, action.id)));
    case "unit":
      return withLines(state, setLineUnitAmount(lines, action.id, action.amount));
    case "percent-off":
      return withLines(
        state,
        action.percent > 0 ? setLinePercentOff(lines, action.id, action.percent) : clearLineDiscount(lines, action.id),
      );
    case "fixed-off":
      return withLines(state, action.perUnit > 0 ? setLineFixedOff(lines, action.id, action.perUnit) : clearLineDiscount(lines, action.id));
    case "clear-discount":
      return withLines(state, clearLineDiscount(lines, action.id));
    case "note":
      return withLines(
        state,
        lines.map((l) => (l.id === action.id ? { ...l, note: action.note } : l)),
      );
    case "product-name":
      return withLines(state, setLineProductName(lines, action.id, action.text, action.tile));
    case "order-discount-type":
      return { ...state, orderDiscountType: action.value };
    case "order-discount-value": {
      const v = Math.max(0, Number.isFinite(action.value) ? action.value : 0);
      return { ...state, orderDiscountValue: state.orderDiscountType === "percent" ? Math.min(100, v) : v };
    }
    case "restore": {
      const s = action.state;
      return {
        basket: Array.isArray(s.basket) ? s.basket : state.basket,
        linkedRepairId: typeof s.linkedRepairId === "string" && s.linkedRepairId ? s.linkedRepairId : null,
        orderDiscountType:
          s.orderDiscountType === "fixed" || s.orderDiscountType === "percent" ? s.orderDiscountType : state.orderDiscountType,
        orderDiscountValue: Number(s.orderDiscountValue) || 0,
      };
    }
    case "clear":
      return { ...state, basket: [], linkedRepairId: null, orderDiscountValue: 0 };
  }
}
