// The search box across the whole shop and its results: repairs, stock, customers and transactions on the back-end.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { Link } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { formatDate, paymentMethodLabel } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { useShopMoney } from "../settings/useShopMoney";
import { yieldToPage } from "../shared/pageTurn";
import { globalSearch, type SearchResults } from "./globalSearch";

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v : "—");
const ticket = (v: unknown) => (typeof v === "string" ? v.replace(/^TKT-/i, "") : "");

/**
 * The rows of a section a window can show below the box and the headings (at least 150 pixels) at the
 * shortest row height (29 pixels): drawn with the answer, the rest just after.
 */
const firstRows = () => Math.max(12, Math.ceil(((typeof window === "undefined" ? 900 : window.innerHeight) - 150) / 29));

export function GlobalSearch({ autoFocus = false }: { autoFocus?: boolean }) {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const money = useShopMoney();
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<SearchResults | null>(null);
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState("");
  // How many rows of each section are drawn: the first window's worth with the answer, then all.
  const [drawn, setDrawn] = useState(Infinity);
  const sequence = useRef(0);

  useEffect(() => {
    const term = query.trim();
    const seq = ++sequence.current;
    if (!term || !shopId) {
      setResults(null);
      setSearching(false);
      return;
    }
    // Only the latest text's search is out: a changed text withdraws the one before.
    const withdraw = new AbortController();
    const t = window.setTimeout(() => {
      setSearching(true);
      void globalSearch(shopId, term, withdraw.signal).then((r) => {
        if (seq !== sequence.current) return;
        // Drawn in the answer's own task: a scheduled render would queue behind the page's other work.
        flushSync(() => {
          setResults(r);
          setSearched(term);
          setSearching(false);
          setDrawn(firstRows());
        });
      });
    }, 300);
    return () => {
      window.clearTimeout(t);
      withdraw.abort();
    };
  }, [query, shopId]);

  // The rows below the window follow once the answer's first frame is painted, so that frame lays out
  // only what it shows.
  useEffect(() => {
    if (drawn === Infinity) return;
    let wanted = true;
    const frame = requestAnimationFrame(() => void yieldToPage().then(() => wanted && setDrawn(Infinity)));
    return () => {
      wanted = false;
      cancelAnimationFrame(frame);
    };
  }, [drawn]);

  const total = results ? results.repairs.length + results.stock.length + results.customers.length + results.transactions.length : 0;
  const rows = <T,>(section: T[]) => (drawn < section.length ? section.slice(0, drawn) : section);

  return (
    <div
      className="global-search"
      data-testid="global-search"
      data-searched={!searching && results ? searched : ""}
      data-drawn={!searching && results ? (drawn === Infinity ? "all" : "first") : undefined}
    >
      <input
        type="search"
        className="search-box"
        aria-label="Search everything"
        placeholder="Search everything: IMEI, name, barcode, ticket number, receipt, model..."
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        autoFocus={autoFocus}
      />
      {searching && <p>Searching...</p>}
      {!searching && results && total > 0 && <p>{total} results found</p>}
      {!searching && results && total === 0 && <p>No results found for &quot;{searched}&quot;</p>}
      {results && results.repairs.length > 0 && (
        <section aria-label="Repairs">
          <h2>Repairs ({results.repairs.length})</h2>
          <table>
            <thead>
              <tr>
                <th>Ticket</th>
                <th>Customer</th>
                <th>Device</th>
                <th>IMEI</th>
                <th>Status</th>
                <th>Date</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {rows(results.repairs).map((r) => (
                <tr key={r.id}>
                  <td>{ticket(r.ticket_number)}</td>
                  <td>
                    {[r.customer_first_name, r.customer_last_name].filter(Boolean).join(" ")}
                    {r.mobile ? <div className="muted">{r.mobile}</div> : null}
                  </td>
                  <td>{[r.device_make, r.device_model].filter(Boolean).join(" ")}</td>
                  <td>{text(r.imei)}</td>
                  <td>{getRepairStatusLabel(r.status, settings)}</td>
                  <td>{formatDate(r.created_at)}</td>
                  <td>
                    <Link to={`/repairs?ticket=${encodeURIComponent(String(r.ticket_number ?? ""))}`}>Open</Link>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {results && results.stock.length > 0 && (
        <section aria-label="Inventory">
          <h2>Inventory ({results.stock.length})</h2>
          <table>
            <thead>
              <tr>
                <th>Barcode</th>
                <th>Name</th>
                <th>Category</th>
                <th>Retail</th>
                <th>Stock</th>
              </tr>
            </thead>
            <tbody>
              {rows(results.stock).map((s) => (
                <tr key={s.id}>
                  <td>{text(s.barcode)}</td>
                  <td>{s.item_name}</td>
                  <td>{text(s.category)}</td>
                  <td>{money(Number(s.retail_price ?? 0))}</td>
                  <td>{s.stock_level ?? 0}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {results && results.customers.length > 0 && (
        <section aria-label="Customers">
          <h2>Customers ({results.customers.length})</h2>
          <table>
            <thead>
              <tr>
                <th>Name</th>
                <th>Mobile</th>
                <th>Email</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {rows(results.customers).map((c) => (
                <tr key={c.id}>
                  <td>{c.name || [c.first_name, c.last_name].filter(Boolean).join(" ")}</td>
                  <td>{text(c.mobile)}</td>
                  <td>{text(c.email)}</td>
                  <td>
                    <Link to={`/customers?customer=${encodeURIComponent(c.id)}`}>Open</Link>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {results && results.transactions.length > 0 && (
        <section aria-label="Transactions">
          <h2>Transactions ({results.transactions.length})</h2>
          <table>
            <thead>
              <tr>
                <th>Receipt</th>
                <th>Type</th>
                <th>Staff</th>
                <th>Total</th>
                <th>Payment</th>
                <th>Date</th>
              </tr>
            </thead>
            <tbody>
              {rows(results.transactions).map((t) => (
                <tr key={t.id}>
                  <td>{t.receipt_number}</td>
                  <td>{text(t.type)}</td>
                  <td>{text(t.staff_name)}</td>
                  <td>{money(Number(t.total_amount ?? 0))}</td>
                  <td>{paymentMethodLabel(t.payment_method)}</td>
                  <td>{formatDate(t.created_at)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
    </div>
  );
}
