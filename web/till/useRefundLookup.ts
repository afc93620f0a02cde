// Finding the sale to refund at the till: the recent transactions, a receipt looked up on this device and
// then in the cloud, the choice when one number matches several, and the start of its refund (a refund
// or a fully refunded sale is refused with a word why).
import { useCallback, useEffect, useState } from "react";
import { findByReceiptNumber } from "../sale/receiptData";
import { findSaleByReceipt, nearReceiptText } from "../sale/saleLookup";
import { refundChoices } from "../transactions/refundSelection";
import { loadRefundsOfSale } from "../transactions/refundWrites";
import { loadRecentTransactions, type StoredTransaction } from "../transactions/transactionLoading";
import type { RefundDraft } from "./refundDraft";

export function useRefundLookup(shopId: string, draft: RefundDraft | null) {
  const [recent, setRecent] = useState<StoredTransaction[] | null>(null);
  const [code, setCode] = useState(draft?.refundReceipt ?? "");
  const [looking, setLooking] = useState(false);
  const [message, setMessage] = useState("");
  const [choices, setChoices] = useState<StoredTransaction[]>([]);
  const [refunding, setRefunding] = useState<{ sale: StoredTransaction; refunds: StoredTransaction[] } | null>(null);

  const reload = useCallback(() => {
    setRecent(null);
    void loadRecentTransactions(shopId).then(setRecent, () => setRecent([]));
  }, [shopId]);
  useEffect(reload, [reload]);
  // The refund that was being keyed when the till was left or reloaded.
  useEffect(() => {
    if (draft?.originalTx && typeof draft.originalTx.id === "string") void start(draft.originalTx);
    // Once, on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const start = async (sale: StoredTransaction) => {
    setChoices([]);
    if (sale.type === "refund") return setMessage("Cannot refund a refund.");
    const refunds = await loadRefundsOfSale(sale.id, shopId);
    if (refundChoices(sale, refunds).length === 0) return setMessage("All items on this receipt have already been refunded.");
    setMessage("");
    setRefunding({ sale, refunds });
  };
  const lookup = async (given?: string) => {
    const typed = (given ?? code).trim();
    if (!typed) return setMessage("Enter a receipt number first.");
    setLooking(true);
    setMessage(`Looking up ${typed}…`);
    let found = findByReceiptNumber(recent ?? [], typed);
    if (found.kind === "none") found = (await findSaleByReceipt(shopId, typed)) as typeof found;
    setLooking(false);
    if (found.kind === "none") return setMessage(`Receipt not found: ${typed}`);
    if (found.kind === "several") {
      setChoices(found.matches);
      return setMessage(`Receipt ${typed} matches ${found.matches.length} transactions. Choose the one to refund.`);
    }
    if (found.kind === "near") {
      setChoices(found.matches);
      return setMessage(nearReceiptText(typed, "refund"));
    }
    void start(found.match);
  };

  return { recent, reload, code, setCode, looking, message, choices, refunding, setRefunding, start, lookup };
}
