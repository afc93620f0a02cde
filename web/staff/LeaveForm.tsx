// The form that requests leave, or (for a manager) adds a leave entry for anyone.
import { useState } from "react";
import { staffName } from "./commission";
import { formatDateList, LEAVE_TYPES } from "./entitlement";
import { type DiaryStaff } from "./diaryData";
import { DayField } from "../shared/DayField";

interface LeaveFormValue {
  staffId: string;
  start: string;
  end: string;
  dates: string[];
  type: string;
  note: string;
  approve: boolean;
}

export function LeaveForm(props: {
  managerForm: boolean;
  staff: readonly DiaryStaff[];
  meId: string | null;
  selected: string[];
  busy: boolean;
  onSubmit: (v: LeaveFormValue) => void;
}) {
  const first = props.selected[0] ?? "";
  const last = props.selected[props.selected.length - 1] ?? "";
  const [v, setV] = useState<LeaveFormValue>({
    staffId: props.managerForm ? (props.staff[0]?.id ?? "") : (props.meId ?? ""),
    start: first,
    end: last,
    dates: props.selected,
    type: "holiday",
    note: "",
    approve: true,
  });
  const set = (patch: Partial<LeaveFormValue>) => setV((x) => ({ ...x, ...patch }));
  const types = props.managerForm ? LEAVE_TYPES : LEAVE_TYPES.filter(([k]) => k !== "rest");
  return (
    <form
      className="staff-form"
      data-testid="leave-form"
      onSubmit={(e) => {
        e.preventDefault();
        props.onSubmit(v);
      }}
    >
      {props.managerForm && (
        <label>
          Staff member
          <select value={v.staffId} onChange={(e) => set({ staffId: e.target.value })}>
            {props.staff.map((s) => (
              <option key={s.id} value={s.id}>
                {staffName(s)}
              </option>
            ))}
          </select>
        </label>
      )}
      {v.dates.length > 0 ? (
        <p>
          Selected: {formatDateList(v.dates)}{" "}
          <button type="button" className="link-button" onClick={() => set({ dates: [] })}>
            Pick a range instead
          </button>
        </p>
      ) : (
        <>
          <label>
            From
            <DayField label="From" value={v.start} onChange={(start) => set({ start, end: v.end && v.end >= start ? v.end : start })} />
          </label>
          <label>
            To
            <DayField label="To" value={v.end} min={v.start || undefined} onChange={(end) => set({ end })} />
          </label>
        </>
      )}
      <label>
        Type
        <select value={v.type} onChange={(e) => set({ type: e.target.value })}>
          {types.map(([k, label]) => (
            <option key={k} value={k}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Note
        <input value={v.note} onChange={(e) => set({ note: e.target.value })} />
      </label>
      {props.managerForm && (
        <label className="staff-check">
          <input type="checkbox" checked={v.approve} onChange={(e) => set({ approve: e.target.checked })} /> Approve now
        </label>
      )}
      <button type="submit" disabled={props.busy || (!v.dates.length && (!v.start || !v.end))}>
        {props.managerForm ? "Add entry" : "Submit request"}
      </button>
    </form>
  );
}
