// The checkout of the till: payment method, cash tendered, split lines, the
// completion of the sale and its receipt choice. The basket itself is the
// page's; this hook reads it and asks the page to empty it after a sale.
import { startTransition, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { getEnabledPaymentMethods, resolveDefaultPaymentMethod, type PaymentMethod } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { NOTHING, readMoneyText, type MoneyText } from "../shared/money";
import {
  amountDueNow,
  changeDue,
  initialSplitLines,
  isSplitValid,
  rebalanceSplitLines,
  splitLinesForMethodChoice,
  splitPaymentDetails,
  type BasketTotals,
  type SplitLine,
} from "../sale/basket";
import type { BasketState } from "./basketReducer";
import type { StockItem } from "../stock/catalogue";
import { receiptChoiceForSale, receiptChoiceForStoredSale, type OpenReceipt, type TillAtCompletion } from "./pendingReceipt";
import type { PromoCodeRow } from "../sale/receiptPromo";
import type { ReceiptData } from "../print/receiptTypes";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { completeSale, releaseSaleGuard, saleSupplierOrder, terminalCharge, type CompletedSale, type SaleInput } from "../sale/sale";
import type { SaleReceiptRepair } from "./saleReceiptData";
import { completeCardSale, type CardSaleResult } from "./cardSale";
import { CARD_ATTEMPTS_EVENT, generateUuid, keepOpenCardCheckout, openCardCheckout, prepareDurableWrites } from "../data/storage";
import { keptApprovalNotice, strayApprovals } from "../payments/cardPayment";
import type { PaymentManager } from "../payments/manager";
import { CANCELLED_ON_TERMINAL } from "../payments/overlay";
import { cardAttempts, sessionPaymentManager } from "../payments/session";
import type { PaymentStatus } from "../payments/types";
import { recordPromoUse } from "../sale/promoCodes";
import type { CheckoutPromo } from "./useCheckoutPromo";
import type { ShowToast } from "./useTillToast";

/** How long a sale's local write may run before the "Completing sale" cover is drawn over the till. */
export const SALE_COVER_AFTER_MS = 120;

export interface CheckoutOptions {
  shopId: string | null;
  staff: { id: string; name: string } | null;
  basket: BasketState;
  totals: BasketTotals;
  vatRate: number;
  settings: ShopSettings | null;
  money: (n: number) => string;
  itemsById: Map<string, StockItem>;
  gatewaysConfigured: boolean;
  /** The listed card gateways, as "Select terminal" offers them. */
  gateways: { id: string; label: string }[];
  /** The code taken off this sale and the next-visit code its receipt prints. */
  promo: CheckoutPromo;
  showToast: ShowToast;
  clearToast: (onlyText?: string) => void;
  /** Reads the catalogue again once a sale's stock has moved. */
  reloadLocal: () => Promise<void>;
  /** The card gateways' registry (the page session's own by default). */
  payments?: PaymentManager;
  /** The sale is recorded: the page keeps an empty till from this moment on. */
  onSaleCompleted: (sale: CompletedSale) => void;
  /** A sale to reopen never reached this device: its basket is given back. */
  onSaleMissing: (open: OpenReceipt) => void;
  /** What is paid now on the ordered lines, and who ordered them. */
  order?: SaleInput["order"];
  /** The repair the receipt names, as loaded before the sale. */
  linkedRepair?: SaleReceiptRepair | null;
  /** The address the receipt's e-mail offers first (the linked repair's customer). */
  receiptEmail?: string | null;
}

export interface Checkout {
  shopId: string | null;
  enabledMethods: ReturnType<typeof getEnabledPaymentMethods>;
  method: PaymentMethod;
  chooseMethod: (m: PaymentMethod) => void;
  cashAmount: string;
  setCashAmount: (text: string) => void;
  cashTyped: number | null;
  /** The cash field read as money; text it cannot read holds the sale back. */
  cashRead: MoneyText;
  splitLines: SplitLine[];
  setSplitLines: (lines: SplitLine[]) => void;
  splitValid: boolean;
  setSplitTextOk: (ok: boolean) => void;
  due: number;
  change: number;
  checkoutOpen: boolean;
  setCheckoutOpen: (open: boolean) => void;
  openCheckout: () => void;
  /** The completed sale whose receipt choice is open, else null. */
  receipt: CompletedSale | null;
  pendingReceipt: PendingReceipt | null;
  saleStatus: string | null;
  /** A sale is being completed or its receipt choice is open: read at the moment a scan comes in. */
  saleRunning: () => boolean;
  canConfirm: boolean;
  confirmLabel: string;
  confirmSale: () => Promise<void>;
  /** Empties the checkout for the next customer and lets the next sale start. */
  resetCheckout: () => void;
  restore: (saved: { cashAmount?: unknown; splitLines?: unknown }) => void;
  /** Offers again the receipt choice of a sale that was open when the page was left. */
  reopenReceipt: (open: OpenReceipt) => void;
  gateways: { id: string; label: string }[];
  terminalGatewayId: string | null;
  chooseTerminal: (gatewayId: string | null) => void;
  /** A split's card part goes to the terminal ("Send card amount to terminal"); on by default when one is set up. */
  splitToTerminal: boolean;
  setSplitToTerminal: (on: boolean) => void;
  /** Staff took a split's card part on a separate card machine (asked for when it does not go to the terminal). */
  cardTakenElsewhere: boolean;
  setCardTakenElsewhere: (taken: boolean) => void;
  /** A split's card part that neither goes to the terminal nor is marked as taken elsewhere: the sale waits. */
  cardPartUnsettled: boolean;
  /** The card payment's state while the terminal overlay shows, else null; `amount` is what the terminal was asked for. */
  terminal: { status: PaymentStatus; message: string; unsettled?: boolean; amount?: number } | null;
  /** A card approved for this checkout whose sale is not recorded yet, said for staff; else null. */
  cardNotice: string | null;
  /** Cards approved for checkouts no longer open, which no sale records. */
  strayCards: { reference: string; message: string }[];
  /** Staff have dealt with a stray approval (refunded or recorded it): it is no longer shown. */
  dismissStrayCard: (reference: string) => void;
  cancelOnTerminal: () => void;
  /** Staff see no charge on the terminal for the unsettled payment: try again without waiting for its answer. */
  noChargeOnTerminal: () => void;
  /** "Add promo to receipt" is open for the sale just completed. */
  receiptPromoDialog: boolean;
  closeReceiptPromoDialog: () => void;
  /** The promo made in that dialog goes on this sale's receipt. */
  addReceiptPromo: (promo: PromoCodeRow) => void;
  closeTerminal: () => void;
  switchToCash: () => void;
}

export function useCheckout(o: CheckoutOptions): Checkout {
  const { settings, money, showToast } = o;
  const enabledMethods = useMemo(() => getEnabledPaymentMethods(settingValue(settings, "pos_enabled_payment_methods")), [settings]);
  const defaultMethod = useMemo(
    () =>
      resolveDefaultPaymentMethod(
        settingValue<string>(settings, "default_pos_payment_method"),
        settingValue(settings, "pos_enabled_payment_methods"),
      ),
    [settings],
  );
  const [method, setMethod] = useState<PaymentMethod>(defaultMethod);
  const [cashAmount, setCashAmount] = useState("");
  const [splitLines, setSplitLines] = useState<SplitLine[]>(() => initialSplitLines(0));
  const [splitTextOk, setSplitTextOk] = useState(true);
  const [checkoutOpen, setCheckoutOpen] = useState(false);
  const [receipt, setReceipt] = useState<CompletedSale | null>(null);
  // The receipt choice of a sale completed before the page was last left, read back from this device.
  const [reopened, setReopened] = useState<PendingReceipt | null>(null);
  const saleGuard = useRef({ running: false });
  const openSale = useRef<CompletedSale | null>(null);
  // The completion's status while it runs ("Processing sale…"), else null.
  const [saleStatus, setSaleStatus] = useState<string | null>(null);
  const [chosenTerminal, chooseTerminal] = useState<string | null>(null);
  const [splitToTerminal, setSplitToTerminal] = useState(true);
  const [cardTakenElsewhere, setCardTakenElsewhere] = useState(false);
  // The only terminal of the shop is the one a card sale uses; with several, staff choose. A split's card
  // part goes to the chosen terminal, else the first, unless staff send it elsewhere.
  const terminalGatewayId =
    method === "mixed"
      ? splitToTerminal && o.gateways.length > 0
        ? (chosenTerminal ?? o.gateways[0].id)
        : null
      : (chosenTerminal ?? (o.gateways.length === 1 && method === "card" ? o.gateways[0].id : null));
  const [terminal, setTerminal] = useState<Checkout["terminal"]>(null);
  const payments = o.payments ?? sessionPaymentManager();
  // One checkout, however many tries and reloads: its kept card approval is found again by this key.
  const checkoutKey = useRef<string>("");
  if (!checkoutKey.current) {
    checkoutKey.current = openCardCheckout() ?? generateUuid();
    keepOpenCardCheckout(checkoutKey.current);
  }
  const [cardNotice, setCardNotice] = useState<string | null>(() => keptApprovalNotice(cardAttempts, checkoutKey.current, money));
  const [strayCards, setStrayCards] = useState(() => strayApprovals(cardAttempts, checkoutKey.current, money));
  useEffect(() => {
    const read = () => {
      const kept = keptApprovalNotice(cardAttempts, checkoutKey.current, money);
      setCardNotice(kept);
      setStrayCards(strayApprovals(cardAttempts, checkoutKey.current, money));
      // The terminal has now said: the payment it had not answered for is approved, and the notice says so.
      if (kept) setTerminal((t) => (t?.unsettled ? null : t));
    };
    read();
    window.addEventListener(CARD_ATTEMPTS_EVENT, read);
    return () => window.removeEventListener(CARD_ATTEMPTS_EVENT, read);
  }, [money]);
  const cancelled = useRef(false);
  const noCharge = useRef(false);
  const sentToTerminal = useRef<{ gatewayId: string; transactionId: string } | null>(null);

  useEffect(() => setMethod(defaultMethod), [defaultMethod]);
  // The sale's write connection is opened while the till is idle, not when the first sale waits on it.
  useEffect(() => prepareDurableWrites(), []);

  const { basket, orderDiscountType, orderDiscountValue, linkedRepairId } = o.basket;
  const totals = o.totals;
  const supplierOrder = saleSupplierOrder({ basket, order: o.order });
  const due = amountDueNow(totals.total, supplierOrder?.balance_due ?? 0);
  const cashRead = readMoneyText(cashAmount);
  const cashTyped = cashRead.ok ? cashRead.value : null;
  const change = changeDue(cashTyped ?? 0, due, method);
  const splitValid = isSplitValid(splitLines, due);
  const splitCard = method === "mixed" ? splitPaymentDetails(splitLines).card_amount : 0;
  const cardPartUnsettled =
    method === "mixed" && o.gateways.length > 0 && due > 0 && splitCard > 0 && !terminalGatewayId && !cardTakenElsewhere;

  // A next-visit promo chosen at the receipt choice of a sale that had none ("Add promo to receipt").
  // Held with the receipt it gives, already drawn up: the receipt prints it without waiting again.
  const [addedPromo, setAddedPromo] = useState<{ sale: CompletedSale; promo: PromoCodeRow; data: ReceiptData } | null>(null);
  const [receiptPromoDialog, setReceiptPromoDialog] = useState(false);
  const tillAtSale = useRef<{ sale: CompletedSale; till: TillAtCompletion } | null>(null);
  // The receipt is built from the till as it stood at completion, again only when a promo is added to it.
  const soldReceipt = useMemo(() => {
    if (!receipt) return null;
    if (tillAtSale.current?.sale !== receipt) {
      tillAtSale.current = {
        sale: receipt,
        till: {
          shopId: o.shopId ?? "",
          basket,
          totals,
          method,
          cashTyped,
          splitLines,
          staffName: o.staff?.name ?? null,
          vatRate: o.vatRate,
          appliedPromo: o.promo.applied,
          receiptPromo: o.promo.receiptPromo,
          repair: o.linkedRepair ?? null,
          defaultEmail: o.receiptEmail ?? null,
          supplierOrder: supplierOrder ? { depositPaid: supplierOrder.deposit_paid, balance: supplierOrder.balance_due } : null,
        },
      };
    }
    const till = tillAtSale.current.till;
    const pending = receiptChoiceForSale(receipt, till, settings, money);
    if (addedPromo?.sale === receipt) return { ...pending, receiptData: addedPromo.data, enrich: undefined };
    return till.receiptPromo ? pending : { ...pending, addPromo: () => setReceiptPromoDialog(true) };
    // Built from the till as it stood at completion: later edits of the till must not change it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [receipt, addedPromo]);

  const pendingReceipt = soldReceipt ?? reopened;

  const { fireRules, applied: appliedPromo, receiptPromo } = o.promo;
  useEffect(() => {
    if (checkoutOpen) fireRules();
    // The rules look again when the basket or the promos change, not on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [checkoutOpen, basket, appliedPromo, receiptPromo]);

  useEffect(() => {
    if (method === "mixed") setSplitLines((lines) => rebalanceSplitLines(lines, Math.max(0, due)));
  }, [due, method]);

  const chooseMethod = (m: PaymentMethod) => {
    setMethod(m);
    if (m === "mixed") setSplitLines((lines) => splitLinesForMethodChoice(lines, due));
  };

  const canConfirm =
    basket.length > 0 &&
    !!o.staff &&
    !pendingReceipt &&
    saleStatus === null &&
    (method !== "mixed" || (splitValid && splitTextOk && !cardPartUnsettled)) &&
    (method !== "cash" || cashRead.ok);
  const confirmLabel = due < 0 ? "Complete, Pay Customer" : Math.abs(due) <= NOTHING ? "Complete — No Charge" : "Confirm Sale";

  const saleRunning = () => saleGuard.current.running;

  const confirmSale = async () => {
    if (saleGuard.current.running) return;
    o.clearToast();
    // The cover comes only when the write keeps staff waiting: a sale stored at once goes straight to its
    // receipt choice, and a render of the whole till drawn first would hold the write's steps up behind it
    // (the guard already holds a second tap, and scans wait on `saleRunning`).
    const cover = window.setTimeout(() => startTransition(() => setSaleStatus("Processing sale…")), SALE_COVER_AFTER_MS);
    const endCover = () => {
      window.clearTimeout(cover);
      setSaleStatus(null);
    };
    const input: SaleInput = {
      shopId: o.shopId ?? "",
      staff: o.staff ? { id: o.staff.id, name: o.staff.name } : null,
      basket,
      orderDiscountType: orderDiscountValue > 0 ? orderDiscountType : null,
      orderDiscountValue,
      promo: appliedPromo,
      vatRate: o.vatRate,
      method,
      splitLines,
      cashTyped,
      gatewaysConfigured: o.gatewaysConfigured,
      terminalGatewayId,
      linkedRepairId,
      order: o.order ?? null,
      drawerSwitches: settingValue(settings, "open_drawer_on_payment_methods"),
      formatMoney: money,
    };
    const viaTerminal = terminalGatewayId !== null && terminalCharge(input, due) !== null;
    let result: CardSaleResult;
    if (viaTerminal) {
      const transactionId = `pending-${Date.now()}`;
      sentToTerminal.current = { gatewayId: terminalGatewayId, transactionId };
      cancelled.current = false;
      const terminalShowsNoCharge = noCharge.current;
      noCharge.current = false;
      setTerminal({ status: "waiting_for_card", message: "", amount: terminalCharge(input, due) ?? undefined });
      result = await completeCardSale(saleGuard.current, input, o.itemsById, {
        gateways: payments,
        attempts: cardAttempts,
        checkoutKey: checkoutKey.current,
        terminalShowsNoCharge,
        request: {
          currency: String(settingValue(settings, "currency_code") || "GBP"),
          transactionId,
          receiptNumber: "PENDING",
          description: `Sale: ${basket.map((l) => l.name).join(", ")}`,
        },
      }).catch((error: unknown) => {
        endCover();
        throw error;
      });
      sentToTerminal.current = null;
    } else {
      // The "Completing sale" cover stays until the sale is stored on this device.
      result = await completeSale(saleGuard.current, input, o.itemsById).catch((error: unknown) => {
        endCover();
        throw error;
      });
    }
    // The cover goes in the same render that shows what came of the sale.
    endCover();
    if (!result.ok) {
      const failure = result.error;
      const card = "card" in failure ? failure.card : null;
      // An approved card whose sale was not saved is no failed payment: the message says to try again, never to switch to cash.
      if (failure.code === "blocked")
        setTerminal((t) => ({ status: "unknown", message: failure.message, unsettled: true, amount: t?.amount }));
      else if (card && card.status === "cancelled" && cancelled.current) setTerminal(null);
      else if (card && card.status !== "cancelled" && !card.success)
        setTerminal((t) => ({ status: card.status, message: failure.message, amount: t?.amount }));
      else {
        setTerminal(null);
        if (failure.code !== "ignored") showToast(failure.message, "error", card?.success ? 20000 : 6000);
      }
      return;
    }
    setTerminal(null);
    // The sale is on this device: its receipt choice and "Sale saved" show now, never before.
    const sale = result.value;
    // A use counts once the sale is stored: a sale that is not stored took no code.
    if (appliedPromo) void recordPromoUse(appliedPromo);
    openSale.current = sale;
    // Drawn at once, in the task the write's commit came back in: the reads the pages start on hearing of
    // the new rows come after it, so the receipt choice is in the frame after the write.
    flushSync(() => {
      setReceipt(sale);
      o.onSaleCompleted(sale);
      showToast(sale.toast, "info", 6000);
    });
    // The catalogue is read again (its stock moved) once the receipt choice is drawn, not in its way.
    void sale.background.then(() => requestAnimationFrame(() => setTimeout(() => void o.reloadLocal(), 0)));
  };

  const openCheckout = () => {
    if (!o.staff) return showToast("Please select a salesperson first.", "error");
    if (!basket.length) return showToast("Basket is empty.", "error");
    o.promo.opened();
    setCheckoutOpen(true);
  };

  const resetCheckout = () => {
    // The sale's own message goes with its receipt choice; a print or e-mail message stays.
    if (openSale.current) o.clearToast(openSale.current.toast);
    openSale.current = null;
    setReceipt(null);
    setReopened(null);
    setCheckoutOpen(false);
    setCashAmount("");
    setSplitLines(initialSplitLines(0));
    setMethod(defaultMethod);
    o.promo.reset();
    setAddedPromo(null);
    setReceiptPromoDialog(false);
    checkoutKey.current = generateUuid();
    keepOpenCardCheckout(checkoutKey.current);
    setCardNotice(null);
    setStrayCards(strayApprovals(cardAttempts, checkoutKey.current, money));
    chooseTerminal(null);
    setSplitToTerminal(true);
    setCardTakenElsewhere(false);
    setTerminal(null);
    releaseSaleGuard(saleGuard.current);
  };

  const cancelOnTerminal = () => {
    const sent = sentToTerminal.current;
    cancelled.current = true;
    if (sent) void payments.cancelTransaction(sent.gatewayId, sent.transactionId);
    setTerminal(null);
    showToast(CANCELLED_ON_TERMINAL, "info", 3000);
  };
  const closeTerminal = () => setTerminal(null);
  const noChargeOnTerminal = () => {
    noCharge.current = true;
    setTerminal(null);
    void confirmSale();
  };
  const switchToCash = () => {
    setTerminal(null);
    chooseTerminal(null);
    chooseMethod("cash");
  };

  const restore = (saved: { cashAmount?: unknown; splitLines?: unknown }) => {
    setCashAmount(typeof saved.cashAmount === "string" ? saved.cashAmount : "");
    if (Array.isArray(saved.splitLines) && saved.splitLines.length >= 2) setSplitLines(saved.splitLines as SplitLine[]);
  };

  const reopenReceipt = (open: OpenReceipt) => {
    void receiptChoiceForStoredSale(open, settings, money).then((pending) => {
      if (pending) setReopened(pending);
      else o.onSaleMissing(open);
    });
  };

  return {
    shopId: o.shopId,
    gateways: o.gateways,
    terminalGatewayId,
    chooseTerminal,
    splitToTerminal,
    setSplitToTerminal,
    cardTakenElsewhere,
    setCardTakenElsewhere,
    cardPartUnsettled,
    terminal,
    cardNotice,
    strayCards,
    dismissStrayCard: (reference) => {
      const stray = strayCards.find((c) => c.reference === reference);
      if (stray) cardAttempts.drop(stray.checkoutKey);
    },
    cancelOnTerminal,
    noChargeOnTerminal,
    receiptPromoDialog,
    closeReceiptPromoDialog: () => setReceiptPromoDialog(false),
    addReceiptPromo: (promo) => {
      setReceiptPromoDialog(false);
      const at = tillAtSale.current;
      if (!at || at.sale !== receipt) return;
      // The sale gets the code, and the receipt is drawn up with it, before the choice offers it for printing.
      const withPromo = receiptChoiceForSale(at.sale, { ...at.till, receiptPromo: promo }, settings, money);
      void (withPromo.enrich ? withPromo.enrich(withPromo.receiptData) : Promise.resolve(withPromo.receiptData)).then(
        (data) => {
          setAddedPromo({ sale: at.sale, promo, data });
          showToast(`Promo ${promo.code} will print on this receipt.`, "info", 4000);
        },
        (err: unknown) => {
          console.warn("[POS] Receipt promo not added:", err);
          showToast("Could not add the promo to this receipt. Try again.", "error", 6000);
        },
      );
    },
    closeTerminal,
    switchToCash,
    reopenReceipt,
    enabledMethods,
    method,
    chooseMethod,
    cashAmount,
    setCashAmount,
    cashTyped,
    cashRead,
    splitLines,
    setSplitLines,
    splitValid,
    setSplitTextOk,
    due,
    change,
    checkoutOpen,
    setCheckoutOpen,
    openCheckout,
    receipt,
    pendingReceipt,
    saleStatus,
    saleRunning,
    canConfirm,
    confirmLabel,
    confirmSale,
    resetCheckout,
    restore,
  };
}
