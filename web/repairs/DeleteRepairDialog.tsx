// The question before a repair is deleted for good.
import type { Repair } from "./repairRecord";

export function DeleteRepairDialog({ repair, onCancel, onConfirm }: { repair: Repair; onCancel: () => void; onConfirm: () => void }) {
  return (
    <div className="repairs-cover" role="dialog" aria-label="Delete Repair?">
      <div className="repairs-dialog">
        <h3>Delete Repair?</h3>
        <p>
          You are about to permanently delete repair <strong>#{String(repair.ticket_number ?? "")}</strong> for{" "}
          <strong>
            {String(repair.customer_first_name ?? "")} {String(repair.customer_last_name ?? "")}
          </strong>
          . This action cannot be undone.
        </p>
        <div className="repairs-dialog-actions">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="repairs-danger" onClick={onConfirm}>
            Confirm Delete
          </button>
        </div>
      </div>
    </div>
  );
}
