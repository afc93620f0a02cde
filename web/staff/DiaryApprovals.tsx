// The leave requests waiting for a manager, each approved or declined with a note.
import { useState } from "react";
import { staffName } from "./commission";
import { formatDateRange, leaveLabel } from "./entitlement";
import { type DiaryStaff, type LeaveRequestRow } from "./diaryData";

export function Approvals(props: {
  requests: LeaveRequestRow[];
  staff: Map<string, DiaryStaff>;
  busy: boolean;
  onReview: (r: LeaveRequestRow, status: "approved" | "declined", note: string) => void;
}) {
  const [notes, setNotes] = useState<Record<string, string>>({});
  if (!props.requests.length) return <p className="staff-empty">No requests waiting for approval.</p>;
  return (
    <ul className="staff-approvals">
      {props.requests.map((r) => (
        <li key={r.id}>
          <strong>{staffName(props.staff.get(r.staff_id))}</strong> · {leaveLabel(r.leave_type)} ·{" "}
          {formatDateRange(r.start_date, r.end_date)} · {Number(r.day_count ?? 0)} day(s)
          {r.staff_note ? ` · “${r.staff_note}”` : ""}
          <input placeholder="Review note" value={notes[r.id] ?? ""} onChange={(e) => setNotes({ ...notes, [r.id]: e.target.value })} />
          <button disabled={props.busy} onClick={() => props.onReview(r, "approved", notes[r.id] ?? "")}>
            Approve
          </button>
          <button disabled={props.busy} onClick={() => props.onReview(r, "declined", notes[r.id] ?? "")}>
            Decline
          </button>
        </li>
      ))}
    </ul>
  );
}
