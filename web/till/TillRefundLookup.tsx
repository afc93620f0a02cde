// The till refund's opening view: a manual refund, the receipt lookup with its matches, and the recent
// transactions (a row opens the sale, its button starts a refund).
import { Link, useInRouterContext } from "react-router-dom";
import { transactionTypeLabel, type StoredTransaction } from "../transactions/transactionLoading";

/** The page every past sale is found on. */
const SALES_RECORDS_ROUTE = "/sales-records";

function SalesRecordsLink() {
  const routed = useInRouterContext();
  return routed ? <Link to={SALES_RECORDS_ROUTE}>Sales Records</Link> : <a href={SALES_RECORDS_ROUTE}>Sales Records</a>;
}

export function TillRefundLookup({
  code,
  onCode,
  looking,
  message,
  choices,
  recent,
  money,
  lookup,
  start,
  reload,
  view,
  onManual,
}: {
  code: string;
  onCode: (code: string) => void;
  looking: boolean;
  message: string;
  choices: StoredTransaction[];
  recent: StoredTransaction[] | null;
  money: (n: number) => string;
  lookup: () => void;
  start: (sale: StoredTransaction) => void;
  reload: () => void;
  view: (sale: StoredTransaction) => void;
  onManual: () => void;
}) {
  return (
    <>
      <button type="button" data-testid="till-manual-refund-open" onClick={onManual}>
        Manual refund (no receipt)
      </button>
      <div className="till-refund-lookup">
        <input
          aria-label="Receipt number"
          placeholder="Enter receipt number or scan barcode..."
          value={code}
          onChange={(e) => onCode(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") lookup();
          }}
        />
        <button type="button" data-testid="till-refund-lookup" disabled={looking} onClick={() => lookup()}>
          {looking ? "Looking…" : "Lookup"}
        </button>
      </div>
      {message && <p role="status">{message}</p>}
      {choices.length > 0 && (
        <ul>
          {choices.map((c) => (
            <li key={c.id}>
              <button type="button" onClick={() => start(c)}>
                {c.receipt_number} · {new Date(String(c.created_at ?? "")).toLocaleString("en-GB")} · {money(Number(c.total_amount) || 0)}
              </button>
            </li>
          ))}
        </ul>
      )}
      <p>
        Click a row to view full sale details (same as <SalesRecordsLink />
        ). Use Refund to start a return from that receipt.
      </p>
      <button type="button" onClick={reload}>
        Refresh
      </button>
      {recent === null ? (
        <p>Loading…</p>
      ) : recent.length === 0 ? (
        <p>No transactions found.</p>
      ) : (
        <table data-testid="till-refund-recent">
          <thead>
            <tr>
              <th>Receipt</th>
              <th>Date</th>
              <th>Type</th>
              <th>Total</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {recent.map((tx) => (
              <tr key={tx.id} onClick={() => view(tx)}>
                <td>{tx.receipt_number}</td>
                <td>{new Date(String(tx.created_at ?? "")).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}</td>
                <td>{transactionTypeLabel(tx)}</td>
                <td>{money(Number(tx.total_amount) || 0)}</td>
                <td>
                  {tx.type !== "refund" && (
                    <button
                      type="button"
                      onClick={(e) => {
                        e.stopPropagation();
                        start(tx);
                      }}
                    >
                      Refund
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
