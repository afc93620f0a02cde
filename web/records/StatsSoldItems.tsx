// The statistics page's sold-line search: the period's sold lines found by the name typed on the
// product, narrowed by category and folder.
import type { SoldLineSort } from "../analytics/salesAnalytics";
import type { SoldLinesAnswer } from "../analytics/statsSession";
import { formatShortDateTime } from "../settings/formatting";
import type { StatsSaleListProps } from "./StatsCategorySection";
import { SOLD_SORTS } from "./statsPageState";

export function StatsSoldItems(props: StatsSaleListProps & { sold: SoldLinesAnswer }) {
  const { sold, state, set, opening, onOpenSale, cell, label } = props;
  const filtersOn = !!(state.itemQuery.trim() || state.itemCategory || state.itemFolder);
  return (
    <section className="records-section">
      <h2>Find sold items</h2>
      <p>
        Search the name typed on the product (for example iPad), not only the till tile. Then narrow by category and folder. Uses the date
        range above. Lines whose label matches are listed first.
      </p>
      <div className="records-filters">
        <input
          type="search"
          placeholder="Search products, e.g. iPad"
          aria-label="Search sold items"
          value={state.itemQuery}
          onChange={(e) => set({ itemQuery: e.target.value })}
        />
        <select aria-label="Category" value={state.itemCategory} onChange={(e) => set({ itemCategory: e.target.value, itemFolder: "" })}>
          <option value="">All categories</option>
          {sold.categories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <select aria-label="Folder" value={state.itemFolder} onChange={(e) => set({ itemFolder: e.target.value })}>
          <option value="">All folders</option>
          {sold.folders.map((f) => (
            <option key={f}>{f}</option>
          ))}
        </select>
        <select
          aria-label="Sort"
          value={`${state.itemSort}:${state.itemSortDir}`}
          onChange={(e) => {
            const [sort, dir] = e.target.value.split(":") as [SoldLineSort, "asc" | "desc"];
            set({ itemSort: sort, itemSortDir: dir });
          }}
        >
          {SOLD_SORTS.map((s) => (
            <option key={s.label} value={`${s.sort}:${s.dir}`}>
              {s.label}
            </option>
          ))}
        </select>
        <button onClick={() => set({ itemQuery: "", itemCategory: "", itemFolder: "" })}>Clear</button>
      </div>
      {!filtersOn ? (
        <p>Type a product name, or choose a category or folder, to list matching sales.</p>
      ) : sold.total === 0 ? (
        <p>No sold lines match in {label.toLowerCase()}.</p>
      ) : (
        <>
          <p>
            {sold.total} line{sold.total === 1 ? "" : "s"} in {label}
            {sold.total > 300 ? " — showing the first 300. Narrow the date range or search to see fewer." : ""}
          </p>
          <table className="records-table">
            <thead>
              <tr>
                <th>Item</th>
                <th>Category</th>
                <th>Folder</th>
                <th>Date/time</th>
                <th>Units</th>
                <th>Value</th>
                <th>Profit</th>
              </tr>
            </thead>
            <tbody>
              {sold.lines.map((l) => (
                <tr key={l.key} className={l.isRefund ? "negative" : undefined}>
                  <td>
                    {l.name}
                    {l.catalogName && l.lineName !== l.name && <div>{l.lineName}</div>}
                    {(l.receiptNumber || l.repairId) && (
                      <button className="sort view" onClick={() => onOpenSale(l.key, l.receiptNumber, l.repairId)}>
                        {opening === l.key ? "Opening…" : "View"}
                      </button>
                    )}
                  </td>
                  <td>{l.category}</td>
                  <td>{l.folder || "—"}</td>
                  <td>{formatShortDateTime(l.soldAt)}</td>
                  <td className="num">{l.units}</td>
                  <td className="num">{cell(l.gross)}</td>
                  <td className="num">{cell(l.profit)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </section>
  );
}
