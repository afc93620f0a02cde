// A code scanned at the till that is no stock item: a receipt number opens its
// sale, with its receipt to print again; a repair ticket number goes to the
// till's repair dialog when the page gives one, else is said to be a ticket.
import { useCallback, useEffect, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { readTillHandoff, withoutTillHandoff } from "../sale/tillHandoff";
import type { ShopSettings } from "../settings/settingsKeys";
import { classifyScanCode } from "../shared/scanCodes";
import { receiptChoiceForStoredSale } from "./pendingReceipt";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import type { TransactionRow } from "../sale/receiptData";
import { findSaleByReceipt, nearReceiptText } from "../sale/saleLookup";
import type { ShowToast } from "./useTillToast";

export interface ScannedSale {
  /** The catalogue's hook for codes it does not know; true when the code was handled here. */
  onOtherCode: (code: string) => Promise<boolean>;
  foundSale: TransactionRow | null;
  closeFound: () => void;
  /** The sales that fit a receipt number that names several, for staff to choose from. */
  choices: TransactionRow[] | null;
  /** Said above the choices when none has the number and they are only close to it. */
  choiceIntro: string | undefined;
  choose: (sale: TransactionRow | null) => void;
  /** The found sale's receipt choice, printed again (it opens no drawer and leaves the basket). */
  reprint: PendingReceipt | null;
  printAgain: (sale: TransactionRow) => void;
  closeReprint: () => void;
  /** The receipt number of the last sale opened from a scan or a lookup: the exchange mode starts from it. */
  lastReceipt: string | null;
}

export function useScannedSale(o: {
  shopId: string | null;
  settings: ShopSettings | null;
  money: (n: number) => string;
  showToast: ShowToast;
  /** A repair ticket scanned here: the till opens that repair. */
  onTicket?: (code: string) => void;
}): ScannedSale {
  const { shopId, settings, money, showToast, onTicket } = o;
  const [foundSale, setFoundSale] = useState<TransactionRow | null>(null);
  const [reprint, setReprint] = useState<PendingReceipt | null>(null);
  const [choices, setChoices] = useState<TransactionRow[] | null>(null);
  const [choiceIntro, setChoiceIntro] = useState<string | undefined>(undefined);
  const [lastReceipt, setLastReceipt] = useState<string | null>(null);
  // Every sale opened here is the one a following exchange is most likely for.
  useEffect(() => {
    if (foundSale?.receipt_number) setLastReceipt(foundSale.receipt_number);
  }, [foundSale]);
  /** A code that is no stock item: a receipt opens its sale; a repair ticket is said to be one. */
  const onOtherCode = useCallback(
    async (code: string): Promise<boolean> => {
      if (!shopId) return false;
      const kind = classifyScanCode(code);
      if (kind === "ticket" && onTicket) {
        onTicket(code);
        return true;
      }
      if (kind === "ticket") {
        showToast(`${code} is a repair ticket, so nothing was added. Open it under Repairs by searching for its number.`, "info", 6000);
        return true;
      }
      const found = await findSaleByReceipt(shopId, code);
      if (found.kind === "one") {
        setFoundSale(found.match);
        return true;
      }
      if (found.kind === "several" || found.kind === "near") {
        setChoiceIntro(found.kind === "near" ? nearReceiptText(code, "open") : undefined);
        setChoices(found.matches);
        return true;
      }
      if (kind === "receipt") {
        showToast(
          `No sale found with receipt ${code}. Check the number on the receipt; a sale from another till shows here once this till has synced.`,
          "error",
          6000,
        );
        return true;
      }
      return false;
    },
    [shopId, showToast, onTicket],
  );
  // A receipt scanned on another page comes here as a sale handed to the till.
  const [params, setParams] = useSearchParams();
  useEffect(() => {
    const handoff = readTillHandoff(params, "sale");
    if (!handoff || !shopId) return;
    const { receipt, saleId } = handoff;
    setParams(withoutTillHandoff(params, "sale"), { replace: true });
    void findSaleByReceipt(shopId, receipt).then((found) => {
      // A close number is only taken when staff already chose that very sale from a list.
      const matches = found.kind === "one" ? [found.match] : found.kind === "none" ? [] : found.matches;
      const chosen = saleId ? matches.filter((m) => m.id === saleId) : found.kind === "near" ? [] : matches;
      if (chosen.length === 1) setFoundSale(chosen[0]);
      else if (chosen.length > 1) setChoices(chosen);
      else showToast(`Receipt not found: ${receipt}`, "error", 6000);
    });
  }, [params, setParams, shopId, showToast]);

  const printAgain = (sale: TransactionRow) => {
    setFoundSale(null);
    const open = {
      receiptNumber: String(sale.receipt_number ?? ""),
      transactionIds: [sale.id],
      drawer: false,
      shopId: shopId ?? "",
      basket: null,
    };
    void receiptChoiceForStoredSale(open, settings, money).then((pending) => {
      if (pending) setReprint({ ...pending, title: `Receipt ${open.receiptNumber}` });
      else showToast(`Receipt ${open.receiptNumber} could not be read on this device. Try again once the till has synced.`, "error", 6000);
    });
  };
  const closeFound = useCallback(() => setFoundSale(null), []);
  const closeReprint = useCallback(() => setReprint(null), []);
  const choose = useCallback((sale: TransactionRow | null) => {
    setChoices(null);
    if (sale) setFoundSale(sale);
  }, []);
  return { onOtherCode, foundSale, closeFound, choices, choiceIntro, choose, reprint, printAgain, closeReprint, lastReceipt };
}
