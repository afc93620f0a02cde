// How the sales records are reached with something in mind, and where closing a sale goes back to:
// an address may prefill the search, name a receipt to look up (as a typed number is: exactly that
// sale, or the close ones as a choice), or say it came from the statistics or the staff page, which
// closing the sale then returns to.
import { useEffect, useRef } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { sessionStore } from "../shared/webStorage";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { SALES_RECORDS_RETURN_KEY } from "./salesRecords";

export function useSalesRecordLinks({
  shopId,
  setSearch,
  setSelected,
  lookup,
}: {
  shopId: string | null;
  setSearch: (text: string) => void;
  setSelected: (tx: StoredTransaction | null) => void;
  /** The page's receipt lookup, the one a typed or scanned number goes through. */
  lookup: (code: string) => Promise<void>;
}) {
  const navigate = useNavigate();
  const [query, setQuery] = useSearchParams();
  // The lookup changes with the period's rows; the link is followed once, with the lookup of the moment.
  const lookupNow = useRef(lookup);
  useEffect(() => {
    lookupNow.current = lookup;
  }, [lookup]);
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
      void lookupNow.current(receipt).then(() => navigate("/sales-records", { replace: true }));
    }
  }, [query, setQuery, shopId, navigate, setSearch]);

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
