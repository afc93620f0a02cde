// How the sales records are reached with something in mind, and where closing a sale goes back to:
// an address may prefill the search, name a receipt to open, or say it came from the statistics or
// the staff page, which closing the sale then returns to.
import { useEffect } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { sessionStore } from "../shared/webStorage";
import { findTransactionByReceiptCode } from "../sale/saleLookup";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { SALES_RECORDS_RETURN_KEY } from "./salesRecords";

export function useSalesRecordLinks({
  shopId,
  setSearch,
  setScanned,
  setSelected,
}: {
  shopId: string | null;
  setSearch: (text: string) => void;
  setScanned: (tx: StoredTransaction | null) => void;
  setSelected: (tx: StoredTransaction | null) => void;
}) {
  const navigate = useNavigate();
  const [query, setQuery] = useSearchParams();
  useEffect(() => {
    const from = query.get("from");
    if (from === "stats" || from === "staff") sessionStore()?.setItem(SALES_RECORDS_RETURN_KEY, `/${from}`);
    const prefill = query.get("search");
    if (prefill !== null) {
      setSearch(prefill);
      const next = new URLSearchParams(query);
      next.delete("search");
      setQuery(next, { replace: true, preventScrollReset: true });
    }
    const receipt = query.get("receipt");
    if (receipt && shopId) {
      void findTransactionByReceiptCode(receipt, shopId).then((found) => {
        const tx = found.kind === "one" ? found.match : found.kind === "several" ? found.matches[0] : null;
        if (tx) {
          setScanned(tx as StoredTransaction);
          setSelected(tx as StoredTransaction);
        }
        navigate("/sales-records", { replace: true });
      });
    }
  }, [query, setQuery, shopId, navigate, setSearch, setScanned, setSelected]);

  const closeDialog = () => {
    setSelected(null);
    let back: string | null = null;
    try {
      back = sessionStore()?.getItem(SALES_RECORDS_RETURN_KEY) ?? null;
      sessionStore()?.removeItem(SALES_RECORDS_RETURN_KEY);
    } catch {
      back = null;
    }
    if (back === "/stats" || back === "/staff") navigate(back);
  };

  return closeDialog;
}
