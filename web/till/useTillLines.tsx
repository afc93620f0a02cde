// Repair and order lines at the till: the repairs handed over from the repairs
// page (a deposit or their balance), the open order balances to take, the
// order made by this sale, and the follow-up after a sale (records, then the
// questions). The page mounts its dialogs and passes its prompts on.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { repositories } from "../data/storage";
import { repairIdsOfLines, type RepairTransaction } from "../sale/repairLines";
import { changeRepairStatus } from "../repairs/repairActions";
import type { Repair } from "../repairs/repairRecord";
import { lookupRepairByTicket } from "../repairs/ticketLookup";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import type { BasketLine } from "../sale/basket";
import type { BasketAction, BasketState } from "./basketReducer";
import type { StockItem } from "../stock/catalogue";
import { recordAfterSale, removeRepairPart, type AfterSaleOutcome } from "../sale/afterSaleRecords";
import { orderBalanceLine, type OrderCustomer } from "../sale/orderBasket";
import { partLeavingBasket, repairBalanceLines, repairCategoryOf, repairLayoutOf, ticketOf, type TillRepair } from "./repairBasket";
import type { CompletedSale, SaleInput } from "../sale/sale";
import type { SaleReceiptRepair } from "./saleReceiptData";
import { collectedPrompt, orderEmailPrompt, repairStatusPrompt } from "./tillPrompts";
import type { PostSalePrompt } from "./useAfterSale";
import { useTillAsk } from "./useTillAsk";
import { RepairPrompt } from "./RepairPrompt";
import type { ShowToast } from "./useTillToast";
import { useRepairHandoff } from "./useRepairHandoff";

interface TillLinesOptions {
  shopId: string | null;
  settings: ShopSettings | null;
  staff: { id: string | null; name: string | null } | null;
  state: BasketState;
  dispatch: (action: BasketAction) => void;
  itemsById: Map<string, StockItem>;
  tileNames: readonly string[];
  money: (n: number) => string;
  showToast: ShowToast;
}

export interface OrderCheckoutState {
  payNow: string;
  setPayNow: (text: string) => void;
  customer: OrderCustomer;
  setCustomer: (c: OrderCustomer) => void;
}

export interface TillLines {
  /** The basket's dispatch, with a removed repair part taken off its repair. */
  dispatch: (action: BasketAction) => void;
  order: SaleInput["order"];
  orderCheckout: OrderCheckoutState;
  /** The repair the receipt names, as loaded before the sale. */
  receiptRepair: SaleReceiptRepair | null;
  /** That repair's customer e-mail, for the receipt. */
  receiptEmail: string | null;
  addRepairBalance: (repair: TillRepair, opts?: { silent?: boolean }) => Promise<"added" | "skipped" | "zero_balance">;
  /** Adds the balance line of an open order (the order's sale, its receipt, its balance and its line names). */
  addOrderBalance: (order: { transactionId: string; receiptNumber: string; balance: number; lineNames: string[] }) => void;
  openRepairPrompt: (repair: TillRepair, opts?: { highlightReceipt?: string | null }) => Promise<void>;
  /** A scanned repair ticket: its repair dialog, or word that it is not found. */
  openTicket: (code: string) => void;
  /** Starts the sale's follow-up records; the prompts wait for them. */
  saleCompleted: (sale: CompletedSale, basket: readonly BasketLine[]) => void;
  prompts: PostSalePrompt[];
  dialogOpen: boolean;
  dialogs: ReactNode;
}

export function useTillLines(o: TillLinesOptions): TillLines {
  const { shopId, settings, showToast, money } = o;
  const asker = useTillAsk();
  const [repairs, setRepairs] = useState<Map<string, TillRepair>>(new Map());
  const [payNow, setPayNow] = useState("");
  const [customer, setCustomer] = useState<OrderCustomer>({});
  const [prompt, setPrompt] = useState<{ repair: TillRepair; txs: RepairTransaction[]; highlightReceipt: string | null } | null>(null);
  const outcomes = useRef(new Map<string, Promise<AfterSaleOutcome | null>>());
  const live = useRef(o);
  live.current = o;

  const context = useCallback(async () => {
    const s = live.current;
    const txs = s.shopId ? await repositories.transactions.shopRows(s.shopId) : [];
    return {
      layout: repairLayoutOf(settingValue(s.settings, "receipt_repair_display")),
      category: repairCategoryOf(settingValue(s.settings, "inventory_categories"), s.tileNames),
      txs,
      stock: s.itemsById,
    };
  }, []);

  const remember = useCallback((list: readonly TillRepair[]) => {
    setRepairs((m) => {
      const next = new Map(m);
      for (const r of list) next.set(r.id, r);
      return next;
    });
  }, []);

  const openRepairPrompt = useCallback(async (repair: TillRepair, opts: { highlightReceipt?: string | null } = {}) => {
    const id = live.current.shopId;
    const fresh = ((await repositories.repairs.get(repair.id)) as TillRepair | undefined) ?? repair;
    const txs = id ? await repositories.transactions.shopRows(id) : [];
    setPrompt({ repair: fresh, txs, highlightReceipt: opts.highlightReceipt ?? null });
  }, []);

  const openTicket = useCallback(
    (code: string) => {
      const id = live.current.shopId;
      if (!id) return;
      void lookupRepairByTicket(id, code).then((repair) => {
        if (repair) void openRepairPrompt(repair as TillRepair);
        else showToast(`Could not load repair ticket ${code} into the basket.`, "error", 5000);
      });
    },
    [openRepairPrompt, showToast],
  );

  const addRepairBalance = useCallback(
    async (repair: TillRepair, opts: { silent?: boolean } = {}) => {
      const fresh = ((await repositories.repairs.get(repair.id)) as TillRepair | undefined) ?? repair;
      const out = repairBalanceLines(fresh, live.current.state.basket, await context());
      if (out.status === "zero_balance" && !opts.silent) void openRepairPrompt(fresh);
      if (out.status === "skipped" && !opts.silent) showToast(`Repair ${ticketOf(fresh)} already in basket`, "info", 3000);
      if (out.status !== "added") return out.status;
      remember([fresh]);
      live.current.dispatch({ type: "add-lines", lines: out.lines, link: fresh.id });
      if (!opts.silent) showToast(`Added repair ${ticketOf(fresh)} to basket`, "info", 2000);
      return "added" as const;
    },
    [context, remember, showToast, openRepairPrompt],
  );

  useRepairHandoff(shopId, live, { showToast, addRepairBalance, remember, openRepairPrompt });

  // Repairs whose lines came back with the kept till are read again from this device.
  const basketRepairIds = useMemo(() => repairIdsOfLines(o.state.basket), [o.state.basket]);
  useEffect(() => {
    const missing = basketRepairIds.filter((id) => !repairs.has(id));
    if (!missing.length) return;
    void repositories.repairs.getMany(missing).then((rows) => remember(rows));
  }, [basketRepairIds, repairs, remember]);

  // ---- a removed part leaves its repair ----------------------------------------
  const dispatch = useCallback((action: BasketAction) => {
    const part = partLeavingBasket(live.current.state.basket, action);
    if (part) void removeRepairPart(part.repairId, part.key);
    live.current.dispatch(action);
  }, []);

  const addOrderBalance = useCallback<TillLines["addOrderBalance"]>(
    (order) => {
      const out = orderBalanceLine(order, live.current.state.basket);
      if (!out.added) return;
      live.current.dispatch({ type: "add-lines", lines: [out.line] });
      showToast(`Balance ${money(out.line.price)} for ${order.receiptNumber} added. Take payment to clear it.`, "info", 4000);
    },
    [money, showToast],
  );

  const saleCompleted = useCallback((sale: CompletedSale, basket: readonly BasketLine[]) => {
    const id = live.current.shopId;
    if (!id) return;
    const work = recordAfterSale(id, basket, sale).catch((error: unknown) => {
      console.warn("[POS] Post-sale stock/order work failed:", error);
      return null;
    });
    // Only the last sale's questions are still to come.
    outcomes.current.clear();
    outcomes.current.set(sale.receiptNumber, work);
    setPayNow("");
    setCustomer({});
  }, []);

  const { ask } = asker;
  const prompts = useMemo(() => {
    if (!shopId) return [];
    const ctx = {
      shopId,
      settings,
      staff: o.staff,
      money,
      showToast,
      ask,
      outcomeOf: (sale: CompletedSale) => outcomes.current.get(sale.receiptNumber) ?? Promise.resolve(null),
    };
    return [orderEmailPrompt(ctx), repairStatusPrompt(ctx), collectedPrompt(ctx)];
  }, [shopId, settings, o.staff, money, showToast, ask]);

  const linked = o.state.linkedRepairId;
  const named = basketRepairIds.length === 1 ? basketRepairIds[0] : linked;
  const receiptRepair = (named && repairs.get(named)) || null;

  return {
    dispatch,
    order: { payNow, customer },
    orderCheckout: { payNow, setPayNow, customer, setCustomer },
    receiptRepair: receiptRepair as SaleReceiptRepair | null,
    receiptEmail:
      receiptRepair && typeof receiptRepair.email === "string" && receiptRepair.email.trim() ? receiptRepair.email.trim() : null,
    addRepairBalance,
    addOrderBalance,
    saleCompleted,
    prompts,
    openRepairPrompt,
    openTicket,
    dialogOpen: asker.open || prompt !== null,
    dialogs: (
      <>
        {asker.element}
        {prompt && (
          <RepairPrompt
            repair={prompt.repair}
            txs={prompt.txs}
            highlightReceipt={prompt.highlightReceipt}
            money={money}
            onClose={() => setPrompt(null)}
            onAddBalance={() => {
              const repair = prompt.repair;
              setPrompt(null);
              void addRepairBalance(repair, { silent: false });
            }}
            onMarkCollected={async () => {
              const s = live.current;
              const ticket = ticketOf(prompt.repair);
              if (!s.shopId) return false;
              const done = await changeRepairStatus(
                s.shopId,
                prompt.repair as Repair,
                "collected",
                s.staff ?? { id: null, name: null },
                s.settings,
              );
              if (!done.ok) {
                showToast("Could not mark as collected", "error", 4000);
                return false;
              }
              showToast(`${ticket} marked as collected`, "info", 3000);
              setPrompt(null);
              return true;
            }}
          />
        )}
      </>
    ),
  };
}
