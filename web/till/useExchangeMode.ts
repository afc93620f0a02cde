// The till's exchange mode: a past sale found by its receipt, the lines coming
// back, the replacements in the till's basket, and the difference settled
// either way; the exchange receipt prints at once.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useSearchParams } from "react-router-dom";
import { readTillHandoff, withoutTillHandoff } from "../sale/tillHandoff";
import { generateUuid, isOnline } from "../data/storage";
import { cardAttempts, sessionPaymentManager } from "../payments/session";
import { CANCELLED_ON_TERMINAL } from "../payments/overlay";
import type { PaymentStatus } from "../payments/types";
import { paymentMethodLabel } from "../settings/formatting";
import { getEnabledPaymentMethods, shouldOpenCashDrawer } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { TILL_SPLIT_TOLERANCE, withinTolerance } from "../shared/money";
import { classifyScanCode, looksLikeReceiptCode } from "../shared/scanCodes";
import { initialSplitLines, rebalanceSplitLines, sumSplitLines, type BasketLine, type SplitLine } from "../sale/basket";
import type { StockItem } from "../stock/catalogue";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { buildReceiptDataFromTransaction, enrichReceiptDataWithQrAndPromo, type TillReceiptSettings } from "../sale/receiptData";
import { isFaultyReason } from "../sale/refunds";
import { findSaleByReceipt, nearReceiptText } from "../sale/saleLookup";
import { exchangeNewTotal, exchangeReturnValue } from "./exchange";
import { completeExchange, exchangeNewLine, type ExchangeCard, type ExchangeResult } from "./exchangeWrites";
import { cardRefundNotice, choicesToItems, refundChoices, withQty, type RefundChoice } from "../transactions/refundSelection";
import { isRefundPinRequired, type RefundPinSettings } from "../transactions/refundPin";
import { loadRefundsOfSale } from "../transactions/refundWrites";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { shownBackendError } from "../data/backendErrors";

export type ShowToast = (text: string, tone?: "info" | "error", ms?: number) => void;

export interface ExchangeModeOptions {
  shopId: string | null;
  settings: ShopSettings | null;
  staff: { id: string; name: string } | null;
  vatRate: number;
  money: (n: number) => string;
  basket: BasketLine[];
  itemsById: ReadonlyMap<string, StockItem>;
  gateways: { id: string; label: string }[];
  showToast: ShowToast;
  /** Puts a replacement into the till's basket, as a tap on its tile does. */
  addItem: (item: StockItem) => void;
  /** Empties the till's basket (and the repairs in it). */
  clearBasket: () => void;
  /** After an exchange: back to selling, with the stock it moved. */
  onFinished: () => void;
  /** Offers the exchange's receipt as a sale's is offered: printed, e-mailed or none, as staff choose. */
  onReceipt: (pending: PendingReceipt) => void;
}

type Settlement = "even" | "collect" | "credit";

function settlementOf(difference: number): Settlement {
  const pence = Math.round(100 * difference);
  return pence > 0 ? "collect" : pence < 0 ? "credit" : "even";
}

/** The toast after an exchange, by the way the difference was settled. */
function exchangeToast(receipt: string, difference: number, method: string, money: (n: number) => string, offline: boolean): string {
  const how = settlementOf(difference);
  const tail =
    how === "even"
      ? " — even swap"
      : how === "collect"
        ? ` — collect ${money(difference)}`
        : ` — credit ${money(-difference)} via ${paymentMethodLabel(method)}`;
  return `Exchange complete: ${receipt}${tail}${offline ? " (saved offline)" : ""}`;
}

const MATCHES_SHOWN = 8;

/** Stock items whose name or barcode holds the typed text (at least two characters), names first. */
function exchangeSearch(items: readonly StockItem[], typed: string): StockItem[] {
  const q = typed.trim().toLowerCase();
  if (q.length < 2) return [];
  const byName = items.filter((i) => i.item_name.toLowerCase().includes(q));
  const byCode = items.filter((i) => !byName.includes(i) && (i.barcode ?? "").toLowerCase().includes(q));
  return [...byName, ...byCode].slice(0, MATCHES_SHOWN);
}

/** The replacement search: Enter takes the item with that barcode, or with exactly that name. */
function useReplacementSearch(o: Pick<ExchangeModeOptions, "itemsById" | "addItem" | "showToast">) {
  const [replacement, setReplacement] = useState("");
  const replacementMatches = exchangeSearch([...o.itemsById.values()], replacement);
  const takeReplacement = (item: StockItem) => {
    o.addItem(item);
    setReplacement("");
  };
  const addReplacement = () => {
    const wanted = replacement.trim().toLowerCase();
    if (!wanted) return;
    const items = [...o.itemsById.values()];
    const item =
      items.find((i) => (i.barcode ?? "").toLowerCase() === wanted) ??
      items.find((i) => i.item_name.trim().toLowerCase() === wanted) ??
      (replacementMatches.length === 1 ? replacementMatches[0] : undefined);
    if (item) return takeReplacement(item);
    if (replacementMatches.length === 0) o.showToast(`Product not found for exchange: ${replacement.trim()}`, "error");
  };
  return {
    replacement,
    setReplacement,
    addReplacement,
    /** The stock items whose name or barcode holds what is typed, to tap; empty until two characters. */
    replacementMatches,
    takeReplacement,
  };
}

/** The card part of a collected difference, sent to the chosen terminal. */
function terminalCard(
  gatewayId: string,
  checkoutKey: string,
  settings: ShopSettings | null,
  onSent: (transactionId: string, amount: number) => void,
): ExchangeCard {
  return {
    deps: { gateways: sessionPaymentManager(), attempts: cardAttempts },
    checkoutKey,
    gatewayId,
    currency: String(settingValue(settings, "currency_code") || "GBP"),
    onSent,
  };
}

/** Why the exchange cannot be completed yet, or null when it can. */
function exchangeBlocker(signedIn: boolean, returning: boolean, replacing: boolean): string | null {
  if (!signedIn) return "Sign in to complete exchange";
  if (!returning) return "Select an item to return";
  if (!replacing) return "Add a replacement item to continue";
  return null;
}

/** The complete button's words: what stops it, or what completing does. */
function exchangeCompleteLabel(x: {
  busy: boolean;
  blocked: string | null;
  chosen: string;
  settlement: Settlement;
  split: SplitLine[];
  difference: number;
  usesTerminal: boolean;
  gatewayId: string | null;
  money: (n: number) => string;
}): string {
  const { chosen, settlement, split, difference, usesTerminal, gatewayId } = x;
  if (x.busy) return "Processing exchange…";
  if (x.blocked) return x.blocked;
  if (chosen === "mixed" && settlement === "collect" && !withinTolerance(sumSplitLines(split), difference, TILL_SPLIT_TOLERANCE))
    return "Split must equal balance due";
  if (usesTerminal && chosen === "card" && !gatewayId) return "Select a payment terminal";
  if (settlement === "even") return "Complete even exchange";
  return settlement === "collect" ? `Complete — collect ${x.money(difference)}` : `Complete — credit ${x.money(-difference)}`;
}

/** The completed exchange's receipt, offered as a sale's is, with the drawer and any card refund notice. */
function exchangeReceipt(
  done: Extract<ExchangeResult, { ok: true }>["value"],
  chosen: string,
  shopId: string,
  shopSettings: ShopSettings | null,
  money: (n: number) => string,
): PendingReceipt {
  const settings = (shopSettings ?? {}) as TillReceiptSettings;
  const collected = done.difference > 0;
  const details = (done.row.payment_details ?? null) as { cash_amount?: number; card_amount?: number } | null;
  const drawer =
    collected && shouldOpenCashDrawer(done.row.payment_method, settingValue(shopSettings, "open_drawer_on_payment_methods"), details);
  const credit = settlementOf(done.difference) === "credit";
  const card = credit ? cardRefundNotice(chosen, details as Record<string, unknown> | null, -done.difference, money) : null;
  return {
    title: "Exchange complete",
    receiptData: buildReceiptDataFromTransaction(done.row, settings),
    receiptNumber: done.receiptNumber,
    totalLabel: settlementOf(done.difference) === "even" ? "Even exchange" : money(Math.abs(done.difference)),
    kind: "sale",
    defaultEmail: "",
    transactionIds: [],
    saleTotal: done.difference,
    drawer,
    shopId,
    persisted: Promise.resolve(),
    enrich: (data) => enrichReceiptDataWithQrAndPromo(data, settings),
    notice: card ?? undefined,
  };
}

/** What comes back, what goes out, and the difference between them, settled one way or the other. */
function exchangeMoney(choices: RefundChoice[], basket: BasketLine[]) {
  const returns = choicesToItems(choices);
  const returnValue = exchangeReturnValue(returns);
  const newTotal = exchangeNewTotal(basket.map(exchangeNewLine));
  const difference = Math.round(100 * (newTotal - returnValue)) / 100;
  return { returns, returnValue, newTotal, difference, settlement: settlementOf(difference) };
}

/** A scan the catalogue did not know: a receipt before one is loaded opens it, anything else is no product. */
function otherCodeHandler(loaded: boolean, lookup: (typed: string) => Promise<void>, showToast: ShowToast) {
  return async (scanned: string): Promise<boolean> => {
    if (!loaded && (classifyScanCode(scanned) === "receipt" || looksLikeReceiptCode(scanned))) {
      await lookup(scanned);
      return true;
    }
    showToast(`Product not found for exchange: ${scanned}`, "error");
    return true;
  };
}

interface ExchangeStep {
  o: ExchangeModeOptions;
  sale: StoredTransaction | null;
  finalReason: string;
  returns: ReturnType<typeof choicesToItems>;
  usesTerminal: boolean;
  chosen: string;
  gatewayId: string | null;
  settlement: Settlement;
  faulty: boolean;
  split: SplitLine[];
  checkoutKey: RefObject<string>;
  sent: RefObject<{ gatewayId: string; transactionId: string } | null>;
  setTerminal: (terminal: { status: PaymentStatus; message: string; amount?: number } | null) => void;
  leave: () => void;
}

/** Completing the exchange: the checks, the refund PIN before a credit, the write (and the card), then the receipt. */
function useExchangeCompletion(x: ExchangeStep) {
  const [busy, setBusy] = useState(false);
  // A credit pays money out as a refund does: the refund PIN guards it the same way.
  const [askPin, setAskPin] = useState(false);
  const {
    o,
    sale,
    finalReason,
    returns,
    usesTerminal,
    chosen,
    gatewayId,
    settlement,
    faulty,
    split,
    checkoutKey,
    sent,
    setTerminal,
    leave,
  } = x;

  const complete = async (authorised = false) => {
    if (busy || !sale || !o.shopId) return;
    if (!finalReason) return o.showToast("Please select or enter an exchange reason.", "error");
    if (returns.length === 0) return o.showToast("Select at least one item to return.", "error");
    if (o.basket.length === 0)
      return o.showToast(
        "Add at least one replacement item (scan or search), or use Refund if the customer is not taking a new product.",
        "error",
      );
    if (usesTerminal && chosen === "card" && !gatewayId) return o.showToast("Please select a payment terminal.", "error");
    if (settlement === "credit" && !authorised && isRefundPinRequired(o.settings as RefundPinSettings | null)) return setAskPin(true);
    setAskPin(false);
    setBusy(true);
    const terminalId = usesTerminal ? gatewayId : null;
    let sentAmount: number | undefined;
    try {
      const result = await completeExchange({
        sale,
        shopId: o.shopId,
        staff: o.staff,
        returns,
        basket: o.basket,
        itemsById: o.itemsById,
        reason: finalReason,
        isFaulty: faulty,
        paymentMethod: settlement === "even" ? "cash" : chosen,
        splitLines: split,
        payoutMethod: chosen,
        vatRate: o.vatRate,
        money: o.money,
        card: terminalId
          ? terminalCard(terminalId, checkoutKey.current, o.settings, (transactionId, amount) => {
              sent.current = { gatewayId: terminalId, transactionId };
              sentAmount = amount;
              setTerminal({ status: "waiting_for_card", message: "", amount });
            })
          : null,
      });
      sent.current = null;
      if (!result.ok) {
        const failure = result.error;
        const card = failure.code === "not_charged" ? failure.card : null;
        if (card && card.status !== "cancelled" && !card.success)
          setTerminal({ status: card.status, message: failure.message, amount: sentAmount });
        else {
          setTerminal(null);
          o.showToast(failure.message || "Exchange failed. Please try again.", "error", 8000);
        }
        return;
      }
      const done = result.value;
      setTerminal(null);
      o.showToast(exchangeToast(done.receiptNumber, done.difference, chosen, o.money, !isOnline()), "info", 6000);
      // The exchange is done: its receipt is offered (and the drawer opens) as a sale's is, never printed unasked.
      o.onReceipt(exchangeReceipt(done, chosen, o.shopId, o.settings, o.money));
      leave();
      o.onFinished();
    } catch (error) {
      console.error("Exchange failed:", error);
      o.showToast(shownBackendError(error, "Exchange failed. Please try again."), "error");
    } finally {
      setBusy(false);
    }
  };

  return { busy, askPin, setAskPin, complete };
}

export function useExchangeMode(o: ExchangeModeOptions) {
  const [active, setActive] = useState(false);
  const [code, setCode] = useState("");
  const [message, setMessage] = useState("");
  const [sale, setSale] = useState<StoredTransaction | null>(null);
  const [several, setSeveral] = useState<StoredTransaction[]>([]);
  const [choices, setChoices] = useState<RefundChoice[]>([]);
  const [reason, setReason] = useState("");
  const [otherReason, setOtherReason] = useState("");
  const [faulty, setFaulty] = useState(false);
  const enabled = getEnabledPaymentMethods(settingValue(o.settings, "pos_enabled_payment_methods"));
  const [method, setMethod] = useState<string>(enabled[0]?.value ?? "cash");
  const [splitLines, setSplitLines] = useState<SplitLine[]>(initialSplitLines(0));
  const [chosenGateway, setGatewayId] = useState<string | null>(null);
  const [terminal, setTerminal] = useState<{ status: PaymentStatus; message: string; amount?: number } | null>(null);
  const sent = useRef<{ gatewayId: string; transactionId: string } | null>(null);
  const checkoutKey = useRef(generateUuid());

  const { returns, returnValue, newTotal, difference, settlement } = exchangeMoney(choices, o.basket);
  // A credit is never split; the split of a collection follows the amount to collect.
  const methods = settlement === "credit" ? enabled.filter((m) => m.value !== "mixed") : enabled;
  const chosen = methods.some((m) => m.value === method) ? method : (methods[0]?.value ?? "cash");
  const split = chosen === "mixed" && sumSplitLines(splitLines) < 0.01 ? initialSplitLines(Math.max(0, difference)) : splitLines;
  // A split follows the amount to collect when the goods on either side change.
  const collect = Math.max(0, difference);
  useEffect(() => {
    setSplitLines((ls) => (sumSplitLines(ls) < 0.01 ? ls : rebalanceSplitLines(ls, collect)));
  }, [collect]);
  const usesTerminal = settlement === "collect" && (chosen === "card" || chosen === "mixed") && o.gateways.length > 0;
  // The only terminal of the shop takes a card; with several, staff choose.
  const gatewayId = chosenGateway ?? (o.gateways.length === 1 && chosen === "card" ? o.gateways[0].id : null);
  const finalReason = reason === "__other" ? otherReason.trim() : reason;

  const resetFields = () => {
    setSale(null);
    setSeveral([]);
    setChoices([]);
    setReason("");
    setOtherReason("");
    setFaulty(false);
    setSplitLines(initialSplitLines(0));
    setGatewayId(null);
    setTerminal(null);
    checkoutKey.current = generateUuid();
  };

  const { shopId, clearBasket } = o;
  const start = useCallback(
    async (found: StoredTransaction) => {
      setSeveral([]);
      if (found.type === "refund" || found.type === "exchange") return setMessage("Cannot exchange a refund or exchange receipt.");
      // What earlier refunds and exchanges took back is not offered again.
      const earlier = shopId ? await loadRefundsOfSale(found.id, shopId) : [];
      const offered = refundChoices(found, earlier);
      if (offered.length === 0) return setMessage("All items on this receipt have already been refunded.");
      setMessage("");
      setSale(found);
      setCode(String(found.receipt_number ?? ""));
      setChoices(offered);
    },
    [shopId],
  );

  const lookup = useCallback(
    async (typed: string) => {
      const receipt = typed.trim();
      if (!receipt) return setMessage("Enter a receipt number first.");
      if (!shopId) return;
      setCode(receipt);
      setMessage(`Looking up ${receipt}…`);
      const found = await findSaleByReceipt(shopId, receipt);
      if (found.kind === "none") return setMessage(`Receipt not found: ${receipt}`);
      if (found.kind === "several") {
        setSeveral(found.matches as StoredTransaction[]);
        return setMessage(`Receipt ${receipt} matches ${found.matches.length} transactions. Choose the one to exchange.`);
      }
      if (found.kind === "near") {
        setSeveral(found.matches as StoredTransaction[]);
        return setMessage(nearReceiptText(receipt, "exchange"));
      }
      await start(found.match as StoredTransaction);
    },
    [shopId, start],
  );

  /** Enters exchange mode, with a receipt to load when one is given; the basket starts empty. */
  const enter = useCallback(
    (receipt?: string | null) => {
      resetFields();
      clearBasket();
      setActive(true);
      setMessage("");
      setCode(receipt ?? "");
      if (receipt) void lookup(receipt);
    },
    [clearBasket, lookup],
  );

  // An exchange handed to the till opens the mode, with its receipt when it names one.
  const [params, setParams] = useSearchParams();
  useEffect(() => {
    const handoff = readTillHandoff(params, "exchange");
    if (!shopId || !handoff) return;
    setParams(withoutTillHandoff(params, "exchange"), { replace: true });
    enter(handoff.receipt);
  }, [shopId, params, setParams, enter]);

  const leave = () => {
    resetFields();
    setCode("");
    setMessage("");
    setActive(false);
  };

  const onOtherCode = otherCodeHandler(sale !== null, lookup, o.showToast);

  const replacementSearch = useReplacementSearch(o);

  const { busy, askPin, setAskPin, complete } = useExchangeCompletion({
    o,
    sale,
    finalReason,
    returns,
    usesTerminal,
    chosen,
    gatewayId,
    settlement,
    faulty,
    split,
    checkoutKey,
    sent,
    setTerminal,
    leave,
  });
  const blocked = exchangeBlocker(o.staff !== null, sale !== null && returns.length > 0, o.basket.length > 0);
  const label = exchangeCompleteLabel({ busy, blocked, chosen, settlement, split, difference, usesTerminal, gatewayId, money: o.money });

  const cancelOnTerminal = () => {
    const s = sent.current;
    if (s) void sessionPaymentManager().cancelTransaction(s.gatewayId, s.transactionId);
    setTerminal(null);
    o.showToast(CANCELLED_ON_TERMINAL, "info", 3000);
  };

  return {
    active,
    enter,
    leave,
    code,
    setCode,
    lookup,
    message,
    sale,
    several,
    start,
    choices,
    toggle: (key: string) => setChoices((cs) => cs.map((c) => (c.key === key ? { ...c, selected: !c.selected } : c))),
    setQty: (key: string, qty: number) => setChoices((cs) => cs.map((c) => (c.key === key ? withQty(c, qty) : c))),
    reason,
    setReason: (r: string) => {
      setReason(r);
      if (isFaultyReason(r)) setFaulty(true);
    },
    otherReason,
    setOtherReason,
    faulty,
    setFaulty,
    returnValue,
    newTotal,
    difference,
    settlement,
    methods,
    method: chosen,
    setMethod,
    splitLines: split,
    setSplitLines,
    gateways: o.gateways,
    usesTerminal,
    gatewayId,
    setGatewayId,
    terminal,
    cancelOnTerminal,
    closeTerminal: () => setTerminal(null),
    switchToCash: () => {
      setTerminal(null);
      setGatewayId(null);
      setMethod("cash");
    },
    busy,
    blocked: blocked !== null,
    completeLabel: label,
    complete: () => complete(),
    /** The refund PIN asked before a credit is paid out, with what its answer does. */
    askPin,
    pinSettings: o.settings as RefundPinSettings | null,
    onPinAuthorised: () => void complete(true),
    onPinCancel: () => setAskPin(false),
    onOtherCode,
    ...replacementSearch,
  };
}

export type ExchangeMode = ReturnType<typeof useExchangeMode>;
