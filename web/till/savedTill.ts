// The till as the page state keeps it across visits: the basket and the checkout's
// cash and split lines, or, once a sale is done, only its open receipt choice.
import { useEffect, type Dispatch, type MutableRefObject } from "react";
import { isOnline } from "../data/storage";
import { scheduleTransactionPush } from "../data/saleWrites";
import { usePersistedPageState } from "../shared/pageState";
import type { BasketLine, SplitLine } from "../sale/basket";
import type { BasketAction, OrderDiscountType } from "./basketReducer";
import { isOpenReceipt, openReceiptOf, type OpenReceipt } from "./pendingReceipt";
import type { Checkout } from "./useCheckout";

export interface SavedTill {
  basket: BasketLine[];
  linkedRepairId: string | null;
  repairIdsInBasket: string[];
  orderDiscountType: OrderDiscountType;
  orderDiscountValue: number;
  cashAmount: string;
  splitLines: SplitLine[];
  /** A completed sale whose receipt choice is open: the till comes back with it, empty. */
  openReceipt?: OpenReceipt | null;
}

export const emptyTill = (orderDiscountType: SavedTill["orderDiscountType"]): SavedTill => ({
  basket: [],
  linkedRepairId: null,
  repairIdsInBasket: [],
  orderDiscountType,
  orderDiscountValue: 0,
  cashAmount: "",
  splitLines: [],
});

/** Keeps the till across visits, and pushes the sales rung up just before the page was left. */
export function useSavedTill({
  shopId,
  orderDiscountType,
  receipt,
  soldTill,
  reopenedFrom,
  dispatch,
  checkout,
}: {
  shopId: string | null;
  orderDiscountType: OrderDiscountType;
  receipt: Checkout["receipt"];
  soldTill: () => SavedTill;
  reopenedFrom: MutableRefObject<OpenReceipt | null>;
  dispatch: Dispatch<BasketAction>;
  checkout: Pick<Checkout, "reopenReceipt" | "restore">;
}): void {
  useEffect(() => {
    try {
      localStorage.removeItem("pos-basket-focus");
    } catch {
      // storage may be unavailable
    }
  }, []);

  usePersistedPageState<SavedTill>(
    "pos",
    () => {
      const open = receipt ? openReceiptOf(receipt, shopId ?? "", soldTill()) : reopenedFrom.current;
      return open ? { ...emptyTill(orderDiscountType), openReceipt: open } : soldTill();
    },
    (s) => {
      if (isOpenReceipt(s.openReceipt)) {
        reopenedFrom.current = s.openReceipt;
        checkout.reopenReceipt(s.openReceipt);
        return;
      }
      dispatch({ type: "restore", state: s });
      checkout.restore(s);
    },
  );

  // ------------------------------------------------------------------ loading
  useEffect(() => {
    if (!shopId) return;
    // Sales rung up just before the page was left are pushed now rather than at the next sync round.
    if (isOnline()) scheduleTransactionPush(shopId);
  }, [shopId]);
}
