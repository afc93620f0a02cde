// The stock list's search box and filters: category, supplier and stock, the
// clear button and the camera scan. Enter in the search box reads the text as
// a scanned code.
import type { RefObject } from "react";
import { STOCK_FILTERS, type StockFilter } from "./reorder";
import type { useInventoryList } from "./useInventoryList";

export function InventoryFilters({
  list,
  categories,
  searchBox,
  onSearchEnter,
  onCamera,
}: {
  list: ReturnType<typeof useInventoryList>;
  categories: string[];
  searchBox: RefObject<HTMLInputElement | null>;
  onSearchEnter: () => void;
  onCamera: () => void;
}) {
  return (
    <div className="inventory-filters">
      <input
        ref={searchBox}
        type="search"
        placeholder="Search items…"
        value={list.typed}
        onChange={(e) => list.setTyped(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") onSearchEnter();
        }}
        aria-label="Search inventory"
      />
      <select
        aria-label="Category"
        value={list.filters.category}
        onChange={(e) => list.setFilters({ ...list.filters, category: e.target.value })}
      >
        <option value="">All categories</option>
        {categories.map((c) => (
          <option key={c}>{c}</option>
        ))}
      </select>
      <select
        aria-label="Supplier"
        value={list.filters.supplier}
        onChange={(e) => list.setFilters({ ...list.filters, supplier: e.target.value })}
      >
        <option value="">All suppliers</option>
        {list.suppliers.map((s) => (
          <option key={s}>{s}</option>
        ))}
      </select>
      <select
        aria-label="Stock"
        value={list.filters.stock}
        onChange={(e) => list.setFilters({ ...list.filters, stock: e.target.value as StockFilter | "" })}
      >
        <option value="">All stock</option>
        {STOCK_FILTERS.map((s) => (
          <option key={s}>{s}</option>
        ))}
      </select>
      <button onClick={list.clear}>Clear</button>
      <button onClick={onCamera}> Scan with camera</button>
    </div>
  );
}
