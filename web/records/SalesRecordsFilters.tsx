// The sales records' filters: the period (or the custom dates), the search box that also finds a
// typed receipt or ticket, and the trade-ins switch.
import type { RefObject } from "react";
import { SALES_PERIODS, type SalesPeriodKey } from "../analytics/periods";
import { enterLooksUp, SEARCH_PLACEHOLDER } from "./salesRecords";
import { DayField } from "../shared/DayField";

export function SalesRecordsFilters(props: {
  periodKey: SalesPeriodKey;
  onPeriod: (key: SalesPeriodKey) => void;
  customStart: string;
  customEnd: string;
  onCustomStart: (day: string) => void;
  onCustomEnd: (day: string) => void;
  searchBox: RefObject<HTMLInputElement | null>;
  search: string;
  onSearch: (text: string) => void;
  onLookup: (code: string) => void;
  tradeOnly: boolean;
  onTradeOnly: (on: boolean) => void;
}) {
  const { periodKey, customStart, customEnd, searchBox, search, tradeOnly } = props;
  return (
    <div className="records-filters">
      <div role="group" aria-label="Period">
        {SALES_PERIODS.map((p) => (
          <button key={p.key} aria-pressed={periodKey === p.key} onClick={() => props.onPeriod(p.key)}>
            {p.label}
          </button>
        ))}
      </div>
      {periodKey === "custom" && (
        <span>
          <DayField label="From" value={customStart} onChange={props.onCustomStart} />
          <DayField label="To" value={customEnd} onChange={props.onCustomEnd} />
        </span>
      )}
      <input
        ref={searchBox}
        className="records-search"
        type="search"
        placeholder={SEARCH_PLACEHOLDER}
        aria-label="Search sales"
        value={search}
        onChange={(e) => props.onSearch(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && search.trim() && enterLooksUp(search)) props.onLookup(search);
        }}
      />
      <label>
        <input type="checkbox" checked={tradeOnly} onChange={(e) => props.onTradeOnly(e.target.checked)} /> Trade-ins
      </label>
    </div>
  );
}
