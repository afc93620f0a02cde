// The drafts of repair intakes that were started and not yet saved, each to continue or delete.
import { formatShortDateTime } from "../settings/formatting";
import { canDeleteDraft, type DraftRow } from "./repairDrafts";

export function DraftList({
  drafts,
  rights,
  onHide,
  onDelete,
  onContinue,
}: {
  drafts: DraftRow[];
  rights: Parameters<typeof canDeleteDraft>[1];
  onHide: () => void;
  onDelete: (id: string) => void;
  onContinue: (draft: DraftRow) => void;
}) {
  return (
    <section className="repairs-drafts" aria-label="Draft repairs">
      <header>
        <h2>Draft Repairs ({drafts.length})</h2>
        <button type="button" onClick={onHide}>
          Hide
        </button>
      </header>
      <ul>
        {drafts.map((d) => {
          const s = (d.draft_data ?? {}) as Record<string, unknown>;
          const by = d.staff_name || d.user_name || "Unknown";
          return (
            <li key={d.id}>
              <strong>
                {String(s.customer_first_name || "Unknown")} {String(s.customer_last_name ?? "")}
              </strong>{" "}
              {String(s.device_make ?? "")} {String(s.device_model ?? "")}
              <div className="repairs-sub">
                Started by {by} · {formatShortDateTime(d.updated_at ?? d.created_at)}
              </div>
              <button type="button" onClick={() => onContinue(d)}>
                Continue
              </button>
              {canDeleteDraft(d, rights) && (
                <button type="button" aria-label="Delete draft" onClick={() => onDelete(d.id)}>
                  ✕
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
