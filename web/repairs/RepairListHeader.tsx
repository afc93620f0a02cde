// The repairs page's head: the search box, the status and booking-day filters, and New Intake.
import type { Dispatch, SetStateAction } from "react";
import type { RepairStatus } from "../settings/repairStatuses";
import { DayField } from "../shared/DayField";
import type { ListFilters } from "./repairList";

export interface RepairListHeaderProps {
  typed: string;
  onType: (text: string) => void;
  filters: ListFilters;
  setFilters: Dispatch<SetStateAction<ListFilters>>;
  statuses: readonly RepairStatus[];
  onNewIntake: () => void;
  /** Set when any search, filter or sort is on: the button that clears them all. */
  onClear: (() => void) | null;
}

export function RepairListHeader({ typed, onType, filters, setFilters, statuses, onNewIntake, onClear }: RepairListHeaderProps) {
  return (
    <header className="repairs-head">
      <h1>Repairs</h1>
      <input
        className="repairs-search"
        type="search"
        placeholder="Search by name, mobile, IMEI, model, ticket number..."
        value={typed}
        onChange={(e) => onType(e.target.value)}
      />
      <select aria-label="Status" value={filters.status} onChange={(e) => setFilters((f) => ({ ...f, status: e.target.value }))}>
        <option value="all">All Statuses</option>
        {statuses.map((s) => (
          <option key={s.key} value={s.key}>
            {s.label}
          </option>
        ))}
      </select>
      <label>
        From <DayField label="From" value={filters.from} onChange={(from) => setFilters((f) => ({ ...f, from }))} />
      </label>
      <label>
        To <DayField label="To" value={filters.to} onChange={(to) => setFilters((f) => ({ ...f, to }))} />
      </label>
      <button type="button" className="repairs-new" onClick={onNewIntake}>
        New Intake
      </button>
      {onClear && (
        <button type="button" onClick={onClear}>
          Clear filters
        </button>
      )}
    </header>
  );
}
