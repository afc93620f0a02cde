// The repairs list's table: sortable headings with their value filters, and the rows in view, each
// with its ready and collected actions.
import { memo, useMemo, useState, type RefObject } from "react";
import { formatCurrency, formatShortDateTime } from "../settings/formatting";
import { getRepairStatusColor, getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { colourValueSwatch } from "./deviceNames";
import {
  COLUMNS,
  VALUE_FILTER_COLUMNS,
  filterOptions,
  listPrice,
  nextSort,
  readyTime,
  staffNameShown,
  type ColumnKey,
  type ListFilters,
  type PaymentCell,
  type SortState,
  type ValueFilterColumn,
} from "./repairList";
import { shortTicket, type Repair } from "./repairRecord";

export interface RepairListTableProps {
  tableWrap: RefObject<HTMLDivElement | null>;
  search: string;
  sort: SortState;
  onSort: (update: (s: SortState) => SortState) => void;
  filters: ListFilters;
  onValues: (column: ValueFilterColumn, values: string[]) => void;
  repairs: Repair[];
  rows: Repair[];
  /** The window of `matching` drawn: `rows` start at `start`, with spacers for the rows above and below. */
  win: { start: number; before: number; after: number };
  payments: Map<string, PaymentCell>;
  batches: Map<string, number>;
  settings: ShopSettings | null;
  staffFormat: unknown;
  currency: string;
  busyRow: string | null;
  onAction: (repair: Repair, action: "ready" | "collected") => void;
  onOpen: (id: string) => void;
  empty: boolean;
}

export function RepairListTable(props: RepairListTableProps) {
  const { tableWrap, search, sort, filters, repairs, rows, win, payments, batches, settings, staffFormat, currency, busyRow } = props;
  return (
    <div className="repairs-table-wrap" ref={tableWrap}>
      <table className="repairs-table" data-query={search}>
        <RepairListHead
          sort={sort}
          onSort={props.onSort}
          filters={filters}
          onValues={props.onValues}
          repairs={repairs}
          settings={settings}
        />
        <tbody>
          {win.before > 0 && <tr className="repairs-spacer" aria-hidden="true" style={{ height: win.before }} />}
          {rows.map((r, i) => (
            // Keyed by place in the list: a search that brings other repairs into view fills the
            // rows already drawn instead of making new ones; a scroll keeps each row's repair.
            <RepairRow
              key={win.start + i}
              repair={r}
              payment={payments.get(r.id)!}
              batchSize={batches.get(String(r.intake_batch_id ?? "")) ?? 1}
              settings={settings}
              staffFormat={staffFormat}
              currency={currency}
              busy={busyRow === r.id}
              onAction={props.onAction}
              onOpen={props.onOpen}
            />
          ))}
          {win.after > 0 && <tr className="repairs-spacer" aria-hidden="true" style={{ height: win.after }} />}
        </tbody>
      </table>
      {props.empty && <p className="repairs-empty">No repairs found.</p>}
    </div>
  );
}

type HeadProps = Pick<RepairListTableProps, "sort" | "onSort" | "filters" | "onValues" | "repairs" | "settings">;

/** The headings with their sort buttons and value filters: drawn again only when one of those changes, not at each keystroke. */
const RepairListHead = memo(function RepairListHead({ sort, onSort, filters, onValues, repairs, settings }: HeadProps) {
  return (
    <thead>
      <tr>
        {COLUMNS.map((c) => (
          <th key={c.key} aria-sort={sort.key === c.key ? (sort.direction === "asc" ? "ascending" : "descending") : undefined}>
            {c.sortable ? (
              <button type="button" className="repairs-sort" onClick={() => onSort((s) => nextSort(s, c.key))}>
                {c.heading}
                {sort.key === c.key ? (sort.direction === "asc" ? " ▲" : " ▼") : ""}
              </button>
            ) : (
              c.heading
            )}
            {(VALUE_FILTER_COLUMNS as readonly ColumnKey[]).includes(c.key) && (
              <ValueFilter
                column={c.key as ValueFilterColumn}
                heading={c.heading}
                repairs={repairs}
                settings={settings}
                chosen={filters.values[c.key as ValueFilterColumn] ?? []}
                onChange={onValues}
              />
            )}
          </th>
        ))}
      </tr>
    </thead>
  );
});

interface ValueFilterProps {
  column: ValueFilterColumn;
  heading: string;
  repairs: Repair[];
  settings: ShopSettings | null;
  chosen: string[];
  onChange: (column: ValueFilterColumn, values: string[]) => void;
}

/** A heading's list of values to keep; the list is worked out only while it is open. */
function ValueFilter({ column, heading, repairs, settings, chosen, onChange }: ValueFilterProps) {
  const [open, setOpen] = useState(false);
  const options = useMemo(() => (open ? filterOptions(repairs, column, settings) : []), [open, repairs, column, settings]);
  const toggle = (value: string) => onChange(column, chosen.includes(value) ? chosen.filter((v) => v !== value) : [...chosen, value]);
  return (
    <details className="repairs-filter" open={open} onToggle={(e) => setOpen((e.target as HTMLDetailsElement).open)}>
      <summary aria-label={`Filter ${heading}`} className={chosen.length ? "active" : undefined}>
        {chosen.length ? `(${chosen.length})` : "▾"}
      </summary>
      <div className="repairs-filter-list">
        {options.map((value) => (
          <label key={value}>
            <input type="checkbox" checked={chosen.includes(value)} onChange={() => toggle(value)} /> {value}
          </label>
        ))}
      </div>
    </details>
  );
}

interface RowProps {
  repair: Repair;
  payment: PaymentCell;
  batchSize: number;
  settings: ShopSettings | null;
  staffFormat: unknown;
  currency: string;
  busy: boolean;
  onAction: (repair: Repair, action: "ready" | "collected") => void;
  onOpen: (id: string) => void;
}

const text = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : "—");

const RepairRow = memo(function RepairRow({
  repair: r,
  payment,
  batchSize,
  settings,
  staffFormat,
  currency,
  busy,
  onAction,
  onOpen,
}: RowProps) {
  const status = String(r.status ?? "");
  const ready = readyTime(r);
  const readyBy = r.ready_by_staff_name || (status === "collected" ? r.collected_by_staff_name : null);
  const name = (v: unknown) => staffNameShown(v, staffFormat);
  // A row action, without opening the row under it.
  const act = (action: "ready" | "collected") => (e: { stopPropagation: () => void }) => {
    e.stopPropagation();
    onAction(r, action);
  };
  return (
    <tr className="repairs-row" data-testid="repair-row" onClick={() => onOpen(r.id)}>
      <td>
        {shortTicket(r.ticket_number)}
        {batchSize > 1 && (
          // A mark every font draws: the number of devices booked in together.
          <span className="repairs-batch" title={`Linked intake · ${batchSize} devices`}>
            ×{batchSize}
          </span>
        )}
      </td>
      <td>
        {text(`${r.customer_first_name ?? ""} ${r.customer_last_name ?? ""}`.trim())}
        {r.mobile ? <div className="repairs-sub">{r.mobile}</div> : null}
      </td>
      <td>{text(r.device_make)}</td>
      <td>{text(r.device_model)}</td>
      <td>
        {r.colour ? <span className="repairs-swatch" style={{ background: colourValueSwatch(r.colour) }} /> : null}
        {text(r.colour)}
      </td>
      <td>{formatCurrency(listPrice(r), currency)}</td>
      <td title={payment.title} className={`repairs-pay ${payment.state}`}>
        {formatCurrency(payment.shown, currency)}
      </td>
      <td>
        {formatShortDateTime(r.created_at)}
        <div className="repairs-sub">by {name(r.staff_member)}</div>
      </td>
      <td>
        {ready ? formatShortDateTime(ready) : "—"}
        {ready ? <div className="repairs-sub">by {name(readyBy)}</div> : null}
      </td>
      <td>
        {r.collected_at ? formatShortDateTime(r.collected_at) : "—"}
        {r.collected_at ? <div className="repairs-sub">by {name(r.collected_by_staff_name || r.staff_member)}</div> : null}
      </td>
      <td>
        <span className={`repairs-status ${getRepairStatusColor(status, settings)}`}>{getRepairStatusLabel(status, settings)}</span>
      </td>
      <td className="repairs-actions">
        {status !== "ready" && status !== "collected" && status !== "warranty_return" && (
          <button type="button" disabled={busy} onClick={act("ready")}>
            Ready
          </button>
        )}
        {status === "ready" && (
          <button type="button" disabled={busy} onClick={act("collected")}>
            Collected
          </button>
        )}
        {status === "collected" && <span className="repairs-mark">Collected</span>}
        {status === "warranty_return" && <span className="repairs-mark">Warranty</span>}
      </td>
    </tr>
  );
});
