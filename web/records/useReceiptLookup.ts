// Finding a receipt or a ticket on the sales records: typed, scanned or pressed Enter on, looked up
// in the period first, then on this device and the back-end; a ticket opens the sale that paid it.
import { useCallback, useEffect, type RefObject } from "react";
import { repositories } from "../data/storage";
import { filterRepairsByTicketCode, receiptCodeMatches } from "../shared/scanCodes";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { findTransactionByReceiptCode } from "../sale/saleLookup";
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
        const hit = loaded.find((t) => receiptCodeMatches(t.receipt_number, code));
        if (hit) return select(hit, `Found receipt ${hit.receipt_number}`);
        if (scanned && receiptCodeMatches(scanned.receipt_number, code)) return select(scanned, `Found receipt ${scanned.receipt_number}`);
        showScan({ text: `Searching for ${code}...`, tone: "info" }, 10_000);
        const found = await findTransactionByReceiptCode(code, shopId);
        const tx = found.kind === "one" ? found.match : found.kind === "several" ? found.matches[0] : null;
        if (tx) return select(tx as StoredTransaction, `Found receipt ${tx.receipt_number}`);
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

  return lookup;
}
