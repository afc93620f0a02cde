// The customers list: the source filter (when a CRM is linked), the search
// box, and the table of the rows in view with the headings that sort it. A row
// is made again only when the list or the money format changes.
import { useCallback, useMemo, type MutableRefObject } from "react";
import { WindowedTable } from "../shared/WindowedTable";
import type { Customer, CustomerSort } from "./customerData";
import type { CrmCustomer, CrmState, CustomerListRow, SourceFilter } from "./crm";
import { dateOf } from "./CustomerNotesTab";
import type { useCustomerList } from "./useCustomerList";
import "./customers.css";

const HEADINGS: [CustomerSort["column"] | null, string][] = [
  ["name", "Name"],
  [null, "Contact"],
  ["repair_count", "Repairs"],
  ["total_spend", "Total Spend"],
  ["last_visit", "Last Visit"],
];
// Name (the rest), contact, repairs, total spend, last visit.
const COLUMN_WIDTHS = [null, "32%", "11%", "14%", "13%"];

export function CustomersTable(props: {
  list: ReturnType<typeof useCustomerList>;
  rows: readonly CustomerListRow[];
  crm: CrmState;
  sourceFilter: SourceFilter;
  setSourceFilter: (filter: SourceFilter) => void;
  money: (n: number) => string;
  openRef: MutableRefObject<(c: Customer) => Promise<void>>;
  setCrmOpen: (c: CrmCustomer | null) => void;
}) {
  const { list, rows, crm, sourceFilter, setSourceFilter, money, openRef, setCrmOpen } = props;
  // Only the rows in view are drawn, and a row only when the list or the money format changes.
  const renderRow = useCallback(
    (r: CustomerListRow) => (
      <tr key={r.key} onClick={() => (r.posCustomer ? void openRef.current(r.posCustomer) : setCrmOpen(r.crmCustomer))}>
        <td title={r.name}>
          {r.name} <span className="badge">{r.source === "both" ? "POS · CRM" : r.source.toUpperCase()}</span>
          {r.source !== "pos" && r.company_name ? <div>{r.company_name}</div> : null}
        </td>
        <td title={[r.mobile, r.email].filter(Boolean).join(" · ") || undefined}>
          {r.mobile || "—"}
          {r.email ? <div>{r.email}</div> : null}
        </td>
        <td>{r.source === "crm" ? "—" : r.repair_count}</td>
        <td>{r.source === "crm" ? "—" : money(r.total_spend)}</td>
        <td>{dateOf(r.last_visit)}</td>
      </tr>
    ),
    [money, openRef, setCrmOpen],
  );
  const { sort, sortBy } = list;
  const tableHead = useMemo(
    () => (
      <tr>
        {HEADINGS.map(([column, label]) => (
          <th key={label}>
            {column ? (
              <button onClick={() => sortBy(column)}>
                {label} {sort.column !== column ? "↕" : sort.ascending ? "↑" : "↓"}
              </button>
            ) : (
              label
            )}
          </th>
        ))}
      </tr>
    ),
    [sort, sortBy],
  );
  const resetKey = useMemo(() => JSON.stringify([list.search, sourceFilter, sort]), [list.search, sourceFilter, sort]);

  return (
    <>
      {crm.linked && (
        <select aria-label="Source" value={sourceFilter} onChange={(e) => setSourceFilter(e.target.value as SourceFilter)}>
          <option>All</option>
          <option>POS</option>
          <option>CRM</option>
        </select>
      )}
      <input
        type="search"
        className="customers-search"
        aria-label="Search customers"
        placeholder="Search by name, phone or e-mail…"
        value={list.typed}
        aria-busy={list.searching}
        onChange={(e) => list.setTyped(e.target.value)}
      />
      <WindowedTable
        className="customers-table"
        rows={list.loading ? [] : rows}
        renderRow={renderRow}
        head={tableHead}
        emptyText={list.loading ? "Loading..." : "No customers found."}
        rowHeight={44}
        resetKey={resetKey}
        query={list.search}
        columns={5}
        columnWidths={COLUMN_WIDTHS}
      />
    </>
  );
}
