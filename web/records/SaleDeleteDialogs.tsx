// Deleting a sale from the records: the director password first where it is asked for, then the
// question before the sale goes for good.
import { Dialog } from "../shared/Dialog";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { DirectorPasswordInput } from "./DirectorPasswordInput";

export function SaleDeleteDialogs(props: {
  directorFor: StoredTransaction | null;
  directorEntry: string;
  directorWrong: boolean;
  onDirectorEntry: (value: string) => void;
  onUnlock: () => void;
  onCancelDirector: () => void;
  confirmFor: StoredTransaction | null;
  deleting: boolean;
  onCancelConfirm: () => void;
  onDelete: () => void;
}) {
  const { directorFor, directorEntry, directorWrong, confirmFor, deleting } = props;
  return (
    <>
      {directorFor && (
        <Dialog title="Director Access Required" onClose={props.onCancelDirector} testId="records-director">
          <p>Enter the director password to delete receipt {directorFor.receipt_number}.</p>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              props.onUnlock();
            }}
          >
            <DirectorPasswordInput value={directorEntry} wrong={directorWrong} onChange={props.onDirectorEntry} />
            <button type="button" onClick={props.onCancelDirector}>
              Cancel
            </button>
            <button type="submit">Unlock</button>
          </form>
        </Dialog>
      )}

      {confirmFor && (
        <Dialog title="Delete Transaction?" onClose={() => !deleting && props.onCancelConfirm()} testId="records-confirm-delete">
          <p>
            This will permanently delete receipt {confirmFor.receipt_number} and restore any linked stock levels. This action cannot be
            undone.
          </p>
          <button disabled={deleting} onClick={props.onCancelConfirm}>
            Cancel
          </button>
          <button className="danger" disabled={deleting} onClick={props.onDelete}>
            {deleting ? "Deleting..." : "Delete"}
          </button>
        </Dialog>
      )}
    </>
  );
}
