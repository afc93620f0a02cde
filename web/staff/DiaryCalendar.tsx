// The diary's month calendar: who is off on each day, the days picked for a request, and the
// requests a person may remove.
import { useMemo, useState } from "react";
import { staffName } from "./commission";
import {
  addDays,
  closedDates,
  formatDateList,
  formatDateRange,
  leaveLabel,
  localDate,
  restOnDate,
  shopWorkingDays,
  weekdayOf,
  weekStartMonday,
  type Settings,
} from "./entitlement";
import { canRemoveRequest, type DiaryData, type DiaryStaff, type LeaveRequestRow } from "./diaryData";
import type { View } from "./diaryViews";

export const WEEKDAYS_MONDAY_FIRST = [1, 2, 3, 4, 5, 6, 0];

export const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const firstName = (s: DiaryStaff | undefined) => (s ? String(s.first_name || staffName(s).split(" ")[0]) : "?");

export function Calendar(props: {
  data: DiaryData;
  staff: Map<string, DiaryStaff>;
  settings: Settings;
  colours: Record<string, string>;
  selected: string[];
  setSelected: (d: string[]) => void;
  manager: boolean;
  meId: string | null;
  onOpen: (v: View) => void;
  onRemove: (r: LeaveRequestRow) => void;
}) {
  const { data, staff, settings, colours, selected, setSelected } = props;
  const [month, setMonth] = useState(() => localDate().slice(0, 7));
  const [dayOpen, setDayOpen] = useState<string | null>(null);
  const first = `${month}-01`;
  const gridStart = weekStartMonday(first);
  const days = Array.from({ length: 42 }, (_, i) => addDays(gridStart, i));
  const shopDays = shopWorkingDays(settings);
  const y = Number(month.slice(0, 4));
  const closed = useMemo(
    () =>
      settings?.show_closed_days_on_calendar === false
        ? new Set<string>()
        : new Set([y - 1, y, y + 1].flatMap((yr) => [...closedDates(yr, settings)])),
    [y, settings],
  );
  const moveMonth = (n: number) => {
    const [yy, mm] = month.split("-").map(Number);
    const d = new Date(Date.UTC(yy, mm - 1 + n, 1));
    setMonth(d.toISOString().slice(0, 7));
  };
  const toggle = (d: string) => setSelected(selected.includes(d) ? selected.filter((x) => x !== d) : [...selected, d].sort());
  const monthName = new Date(`${first}T12:00:00Z`).toLocaleDateString("en-GB", { month: "long", year: "numeric", timeZone: "UTC" });
  const leaveOn = (d: string) =>
    data.requests.filter((r) => r.leave_type !== "rest" && r.status !== "declined" && r.start_date <= d && r.end_date >= d);

  return (
    <div className="staff-calendar">
      <div className="staff-calendar-head">
        <button aria-label="Previous month" onClick={() => moveMonth(-1)}>
          ‹
        </button>
        <h2>{monthName}</h2>
        <button aria-label="Next month" onClick={() => moveMonth(1)}>
          ›
        </button>
      </div>
      <div className="staff-grid">
        {WEEKDAYS_MONDAY_FIRST.map((w) => (
          <div key={w} className="staff-weekday">
            {DAY_NAMES[w]}
          </div>
        ))}
        {days.map((d) => {
          const resting = restOnDate(data.weeks, data.requests, d).map((id) => ({
            key: `r-${id}`,
            label: `${firstName(staff.get(id))} off`,
            colour: colours.rest,
          }));
          const leave = leaveOn(d).map((r) => ({
            key: r.id,
            label: firstName(staff.get(r.staff_id)) + (r.status === "pending" ? " ?" : ""),
            colour: colours[r.leave_type] ?? "#64748b",
          }));
          const marks = [...resting, ...leave];
          const cls = [
            "staff-day",
            d.slice(0, 7) !== month ? "outside" : "",
            shopDays.includes(weekdayOf(d)) ? "" : "closed",
            selected.includes(d) ? "selected" : "",
            d === localDate() ? "today" : "",
          ].join(" ");
          return (
            <button
              key={d}
              className={cls}
              data-date={d}
              onClick={() => setDayOpen(d)}
              title={shopDays.includes(weekdayOf(d)) ? undefined : "Shop not open"}
            >
              <span className="staff-day-num">{Number(d.slice(8))}</span>
              {closed.has(d) && (
                <span className="staff-bh" title="Closed / bank holiday / non-trading day">
                  BH
                </span>
              )}
              {marks.slice(0, 3).map((m) => (
                <span key={m.key} className="staff-mark" style={{ background: m.colour }}>
                  {m.label}
                </span>
              ))}
              {marks.length > 3 && <span className="staff-more">+{marks.length - 3}</span>}
            </button>
          );
        })}
      </div>
      {selected.length > 0 && (
        <div className="staff-selection">
          <span>
            {selected.length > 1 && groupCount(selected) > 1
              ? `Will create ${groupCount(selected)} separate leave records: ${formatDateList(selected)}`
              : `Selected: ${formatDateList(selected)}`}
          </span>
          <button onClick={() => props.onOpen(props.manager ? "add-entry" : "request")}>
            {props.manager ? "Add leave entry" : "Request leave"}
          </button>
          <button onClick={() => setSelected([])}>Clear</button>
        </div>
      )}
      {dayOpen && (
        <div className="staff-day-menu" role="dialog" aria-label={`Day ${dayOpen}`}>
          <h3>{formatDateRange(dayOpen, dayOpen)}</h3>
          <ul>
            {leaveOn(dayOpen).map((r) => (
              <li key={r.id}>
                <strong>{staffName(staff.get(r.staff_id))}</strong> · {leaveLabel(r.leave_type)} ·{" "}
                {formatDateRange(r.start_date, r.end_date)} · {Number(r.day_count ?? 0)} day(s) · {r.status}
                {canRemoveRequest(r, props.meId, props.manager) && (
                  <button className="link-button" onClick={() => props.onRemove(r)}>
                    Remove
                  </button>
                )}
              </li>
            ))}
            {leaveOn(dayOpen).length === 0 && <li className="muted">Nobody is off.</li>}
          </ul>
          <div className="staff-actions">
            <button
              onClick={() => {
                setSelected([dayOpen]);
                setDayOpen(null);
                props.onOpen(props.manager ? "add-entry" : "request");
              }}
            >
              {props.manager ? "Add leave entry" : "Request leave for this day"}
            </button>
            <button
              onClick={() => {
                toggle(dayOpen);
                setDayOpen(null);
              }}
            >
              Select more days (separate dates)
            </button>
            <button onClick={() => setDayOpen(null)}>Close</button>
          </div>
        </div>
      )}
    </div>
  );
}

function groupCount(dates: string[]): number {
  let runs = 0;
  const sorted = [...dates].sort();
  sorted.forEach((d, i) => {
    if (i === 0 || addDays(sorted[i - 1], 1) !== d) runs++;
  });
  return runs;
}
