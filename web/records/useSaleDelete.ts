// Deleting a sale from the records: the director password first where it is asked for, the question,
// then the delete through the back-end's checked procedure and this device's copy removed.
import { useState } from "react";
import { verifyDirectorPassword } from "../settings/accountSecurity";
import type { SalesPermissionSubject, StoredTransaction } from "../transactions/transactionLoading";
import { deleteSaleHere, deleteSteps } from "./saleDelete";
import type { Message } from "./useTimedMessage";
import { shownBackendError } from "../data/backendErrors";

export function useSaleDelete({
  shopId,
  subject,
  directorPassword,
  onDeleted,
  showPage,
}: {
  shopId: string | null;
  subject: SalesPermissionSubject;
  directorPassword: unknown;
  onDeleted: (tx: StoredTransaction) => void;
  showPage: (m: Message, ms?: number) => void;
}) {
  const [directorFor, setDirectorFor] = useState<StoredTransaction | null>(null);
  const [directorEntry, setDirectorEntry] = useState("");
  const [directorWrong, setDirectorWrong] = useState(false);
  const [confirmFor, setConfirmFor] = useState<StoredTransaction | null>(null);
  const [deleting, setDeleting] = useState(false);

  const askDelete = (tx: StoredTransaction) => {
    if (deleteSteps(tx.type, subject).directorFirst) {
      setDirectorEntry("");
      setDirectorWrong(false);
      setDirectorFor(tx);
    } else setConfirmFor(tx);
  };

  const unlockDelete = async () => {
    if (!directorFor) return;
    if (await verifyDirectorPassword(directorEntry, directorPassword)) {
      setConfirmFor(directorFor);
      setDirectorFor(null);
    } else {
      setDirectorWrong(true);
      setDirectorEntry("");
    }
  };

  const runDelete = async () => {
    if (!confirmFor || !shopId) return;
    const tx = confirmFor;
    setDeleting(true);
    try {
      const result = await deleteSaleHere(shopId, tx);
      if (result.success) {
        onDeleted(tx);
        showPage({ text: result.message || "Transaction deleted", tone: "success" }, 4000);
      } else showPage({ text: shownBackendError(result.error, "Delete failed"), tone: "error" }, 4000);
    } catch (error) {
      showPage({ text: shownBackendError(error, "Delete failed"), tone: "error" }, 4000);
    } finally {
      setDeleting(false);
      setConfirmFor(null);
      setDirectorFor(null);
    }
  };

  const dialogs = {
    directorFor,
    directorEntry,
    directorWrong,
    onDirectorEntry: (v: string) => {
      setDirectorEntry(v);
      setDirectorWrong(false);
    },
    onUnlock: () => void unlockDelete(),
    onCancelDirector: () => setDirectorFor(null),
    confirmFor,
    deleting,
    onCancelConfirm: () => setConfirmFor(null),
    onDelete: () => void runDelete(),
  };
  return { askDelete, dialogs };
}
