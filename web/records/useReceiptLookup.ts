// Finding a receipt or a ticket on the sales records: typed, scanned or pressed Enter on, looked up
// in the period first, then on this device and the back-end; a ticket opens the sale that paid it.
// Only a sale with exactly the number is opened; when none has it, the close ones are offered as a list.
import { useCallback, useEffect, useState, type RefObject } from "react";
import { repositories } from "../data/storage";
import { filterRepairsByTicketCode, normalizeScanCode } from "../shared/scanCodes";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import type { ReceiptLookup } from "../sale/receiptData";
import { findTransactionByReceiptCode, joinNear, matchReceipt, nearReceiptText } from "../sale/saleLookup";
import { findSaleForRepair } from "../transactions/repairLinks";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { classifyTypedText, lookupKind, scanAction } from "./salesRecords";
import type { Message } from "./useTimedMessage";

const SCAN_PATTERN = /^(RCP|TKT)?[\dA-Z]{10,}$/i;

export interface ReceiptLookupInput {
  shopId: string | null;
  loaded: StoredTransaction[];
  scanned: StoredTransaction | null;
  search: string;
  setSearch: (text: string) => void;
  setScanned: (tx: StoredTransaction | null) => void;
  setSelected: (tx: StoredTransaction | null) => void;
  searchBox: RefObject<HTMLInputElement | null>;
  showScan: (m: Message, ms?: number) => void;
}

export function useReceiptLookup({
  shopId,
  loaded,
  scanned,
  search,
  setSearch,
  setScanned,
  setSelected,
  searchBox,
  showScan,
}: ReceiptLookupInput) {
  // ---- Finding a receipt or a ticket -------------------------------------------------------
  const [choice, setChoice] = useState<{ sales: StoredTransaction[]; intro?: string } | null>(null);
  const select = useCallback(
    (tx: StoredTransaction, text: string) => {
      setScanned(tx);
      setSelected(tx);
      setSearch("");
      searchBox.current?.blur();
      showScan({ text, tone: "success" });
    },
    [showScan, searchBox, setScanned, setSearch, setSelected],
  );

  const lookup = useCallback(
    async (code: string) => {
      if (!shopId) return;
      const kind = lookupKind(code);
      if (kind === null) return;
      setSearch("");
      if (kind !== "ticket") {
        const here = [...loaded, ...(scanned && !loaded.some((t) => t.id === scanned.id) ? [scanned] : [])];
        const inPage = matchReceipt(here, code);
        let found: ReceiptLookup<StoredTransaction> = inPage;
        if (inPage.kind === "none" || inPage.kind === "near") {
          showScan({ text: `Searching for ${code}...`, tone: "info" }, 10_000);
          const remote = (await findTransactionByReceiptCode(code, shopId)) as ReceiptLookup<StoredTransaction>;
          found = remote.kind === "one" || remote.kind === "several" ? remote : joinNear(inPage, remote);
        }
        if (found.kind === "one") return select(found.match, `Found receipt ${found.match.receipt_number}`);
        if (found.kind === "several") {
          // The parts of one sale share its number: that is one receipt, not a choice.
          const numbers = new Set(found.matches.map((m) => normalizeScanCode(m.receipt_number)));
          if (numbers.size === 1) return select(found.matches[0], `Found receipt ${found.matches[0].receipt_number}`);
        }
        if (found.kind === "several" || found.kind === "near") {
          setSearch("");
          showScan(null);
          return setChoice({ sales: found.matches, intro: found.kind === "near" ? nearReceiptText(code, "open") : undefined });
        }
      }
      if (kind === "ticket" || kind === "unknown") {
        const repairs = filterRepairsByTicketCode(
          (await repositories.repairs.shopRows(shopId).catch(() => [])) as { id: string; ticket_number?: string | null }[],
          code,
        );
        if (repairs.length === 1 || (kind === "ticket" && repairs.length > 0)) {
          const sale = await findSaleForRepair(repairs[0].id, shopId);
          if (sale) return select(sale, `Ticket ${repairs[0].ticket_number} → ${sale.receipt_number}`);
          return showScan({ text: `Repair ${repairs[0].ticket_number} has not been charged yet`, tone: "error" }, 4000);
        }
      }
      showScan({ text: kind === "ticket" ? `No sale found for ticket: ${code}` : `Receipt not found: ${code}`, tone: "error" }, 3000);
    },
    [shopId, loaded, scanned, select, showScan, setSearch],
  );

  // Typing a receipt or ticket code looks it up a moment later.
  useEffect(() => {
    const typed = classifyTypedText(search);
    if (typed !== "receipt" && typed !== "ticket") return;
    const timer = setTimeout(() => void lookup(search), 150);
    return () => clearTimeout(timer);
  }, [search, lookup]);

  useBarcodeScanner({
    minLength: 8,
    alwaysAcceptPattern: SCAN_PATTERN,
    onScan: (code: string) => {
      const action = scanAction(code);
      if (action === "ignore") return;
      if (action === "lookup") void lookup(code);
      else setSearch(code);
    },
  });

  const choose = useCallback(
    (tx: StoredTransaction | null) => {
      setChoice(null);
      if (tx) select(tx, `Found receipt ${tx.receipt_number}`);
    },
    [select],
  );

  return { lookup, choice, choose };
}
