// The stock page's actions outside the item form: ordering, dismissing and
// receiving low stock, e-mailing the low-stock list, and deleting an item
// under a manager's PIN. Every change goes through `after`, which tells the
// outcome and reads the list again.
import { useState } from "react";
import { verifyStaffPinNative } from "../locks/staffPin";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import type { StockItem } from "../stock/catalogue";
import type { Receiving } from "./InventoryDialogs";
import { deleteInventoryItem } from "./inventoryDelete";
import type { InventoryRow } from "./inventoryList";
import { sendLowStockEmail } from "./lowStockEmail";
import { reorderOf, stockDeficit } from "./reorder";
import {
  dismissFromReorder,
  dismissPrompt,
  markItemsOrdered,
  RECEIVED_REASON,
  receiveOrderedStock,
  type StockContext,
} from "./stockMovements";
import type { SaveOutcome } from "./useItemEditor";

const PIN_ROLES = new Set(["director", "admin", "manager"]);

type Show = (text: string, tone?: "ok" | "error", ms?: number) => void;

export function useReorderActions(
  ctx: StockContext | null,
  rows: readonly InventoryRow[],
  settings: ShopSettings | null | undefined,
  after: (result: SaveOutcome) => Promise<boolean>,
  show: Show,
) {
  const [sending, setSending] = useState(false);
  const [receiving, setReceiving] = useState<Receiving | null>(null);

  const markOrdered = async (items: StockItem[]) => !!ctx && after(await markItemsOrdered(ctx, items));
  const dismiss = async (item: StockItem) => {
    if (ctx && window.confirm(dismissPrompt(item))) await after(await dismissFromReorder(ctx, item));
  };
  const receive = (item: InventoryRow) => {
    const expected = Number(reorderOf(item)?.ordered_qty) || stockDeficit(item) || 1;
    setReceiving({
      item,
      qty: String(expected),
      reason: RECEIVED_REASON,
      batchCost: String(Number(item.cost_price) || 0),
      batchSupplier: item.latestBatchSupplier || String(item.supplier_name ?? ""),
      batchListPrice: "",
    });
  };
  const confirmReceive = async () => {
    if (!ctx || !receiving || !receiving.reason.trim() || !(Number(receiving.qty) > 0)) return;
    const { item, ...input } = receiving;
    setReceiving(null);
    await after(await receiveOrderedStock(ctx, item, input));
  };
  const emailList = async () => {
    if (!ctx) return;
    setSending(true);
    const result = await sendLowStockEmail(
      ctx.shopId,
      {
        low_stock_email: settingValue(settings, "low_stock_email"),
        shop_name: settingValue(settings, "shop_name"),
        email_sender_name: settingValue(settings, "email_sender_name"),
        email_sender_address: settingValue(settings, "email_sender_address"),
      },
      rows,
    );
    setSending(false);
    show(result.ok ? result.value : result.error, result.ok ? "ok" : "error", 5000);
  };
  return { sending, receiving, setReceiving, markOrdered, dismiss, receive, confirmReceive, emailList };
}

/** Deleting an item: the item asked about and the PIN typed; `onDeleted` runs once it is gone. */
export function useItemDelete(
  ctx: StockContext | null,
  after: (result: SaveOutcome) => Promise<boolean>,
  show: Show,
  onDeleted: (item: StockItem) => void,
) {
  const [deleting, setDeleting] = useState<StockItem | null>(null);
  const [pin, setPin] = useState("");
  const confirmDelete = async () => {
    if (!deleting || !ctx) return;
    const entered = pin;
    const check = await verifyStaffPinNative(entered, ctx.shopId);
    setPin("");
    if (!check.valid || !PIN_ROLES.has(String(check.staff?.role ?? "").toLowerCase())) {
      show("That PIN does not belong to a manager, administrator or director.", "error");
      return;
    }
    const item = deleting;
    setDeleting(null);
    if (await after(await deleteInventoryItem(ctx.shopId, ctx.staff, item, entered))) onDeleted(item);
  };
  const cancel = () => {
    setDeleting(null);
    setPin("");
  };
  return { deleting, setDeleting, pin, setPin, confirmDelete, cancel };
}
