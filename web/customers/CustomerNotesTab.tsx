// The "All Notes" tab of a customer: the notes entry by entry, a note added,
// all of them edited at once, and the issues and repair notes of their repairs.
import { useState } from "react";
import { stripTicketPrefix } from "../settings/formatting";
import { addCustomerNote, saveAllCustomerNotes, type Customer, type CustomerRepair } from "./customerData";
import { customerNoteLines } from "./customerNotes";

export const dateOf = (iso: unknown) => (iso ? new Date(String(iso)).toLocaleDateString("en-GB") : "—");

export function CustomerNotesTab({
  shopId,
  open,
  repairs,
  staffName,
  onChanged,
  onError,
}: {
  shopId: string;
  open: Customer;
  repairs: CustomerRepair[];
  staffName: string | null | undefined;
  /** The customer was saved: read it again. */
  onChanged: (id: string) => Promise<void>;
  onError: (text: string) => void;
}) {
  const [note, setNote] = useState("");
  // The text of "Edit All" while it is open.
  const [notesDraft, setNotesDraft] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const addNote = async () => {
    if (!note.trim()) return;
    setBusy(true);
    const result = await addCustomerNote(shopId, open, note, staffName);
    setBusy(false);
    if (!result.ok) return onError(result.error);
    setNote("");
    await onChanged(open.id);
  };
  const saveAllNotes = async () => {
    if (notesDraft === null) return;
    setBusy(true);
    const result = await saveAllCustomerNotes(shopId, open.id, notesDraft);
    setBusy(false);
    if (!result.ok) return onError(result.error);
    setNotesDraft(null);
    await onChanged(open.id);
  };

  return (
    <div>
      <h3>
        Customer Notes{" "}
        {notesDraft === null && (
          <button type="button" onClick={() => setNotesDraft(String(open.notes ?? ""))}>
            Edit All
          </button>
        )}
      </h3>
      {notesDraft !== null ? (
        <div className="customer-notes-edit">
          <textarea
            aria-label="Edit all notes…"
            placeholder="Edit all notes…"
            rows={8}
            value={notesDraft}
            onChange={(e) => setNotesDraft(e.target.value)}
          />
          <button disabled={busy} onClick={() => void saveAllNotes()}>
            {busy ? "Saving…" : "Save"}
          </button>
          <button disabled={busy} onClick={() => setNotesDraft(null)}>
            Cancel
          </button>
        </div>
      ) : (
        <CustomerNotes notes={open.notes} />
      )}
      <input
        aria-label="Add a customer note…"
        placeholder="Add a customer note…"
        value={note}
        onChange={(e) => setNote(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") void addNote();
        }}
      />
      <button disabled={busy} onClick={() => void addNote()}>
        {busy ? "Adding…" : " Add"}
      </button>
      <h3> Customer Issues</h3>
      {repairs.filter((r) => r.customer_reported_issue).length === 0 ? (
        <p>No customer issues on record.</p>
      ) : (
        repairs
          .filter((r) => r.customer_reported_issue)
          .map((r) => (
            <p key={r.id}>
              <a href={`/repairs?ticket=${encodeURIComponent(String(r.ticket_number ?? ""))}`}>{stripTicketPrefix(r.ticket_number)}</a>{" "}
              {dateOf(r.created_at)} {r.device_make} {r.device_model}: {r.customer_reported_issue}
            </p>
          ))
      )}
      <h3> Repair Notes</h3>
      {repairs.filter((r) => r.technician_notes).length === 0 ? (
        <p>No repair notes on record.</p>
      ) : (
        repairs
          .filter((r) => r.technician_notes)
          .map((r) => (
            <p key={r.id}>
              {stripTicketPrefix(r.ticket_number)}: {r.technician_notes}
            </p>
          ))
      )}
    </div>
  );
}

export /** The notes entry by entry: time, author and text where a line carries them, else the line as written. */
function CustomerNotes({ notes }: { notes: unknown }) {
  const lines = customerNoteLines(notes);
  if (!lines.length) return <p>No customer notes on record.</p>;
  return (
    <ul className="customer-notes">
      {lines.map((l, i) =>
        l.kind === "entry" ? (
          <li key={i}>
            <span className="muted">{l.time}</span> <strong>{l.author}</strong> {l.text}
          </li>
        ) : (
          <li key={i} className="plain">
            {l.text}
          </li>
        ),
      )}
    </ul>
  );
}
