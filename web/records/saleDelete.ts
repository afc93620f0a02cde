// Deleting a sale from the records: who is offered it and when the director
// password comes first. The delete itself is `deleteSaleAndOrders`, through the
// back-end's checked procedure in every edition.
import { canDeleteTransaction, type SalesPermissionSubject } from "../transactions/transactionLoading";

export interface DeleteSteps {
  /** Whether the dialog offers Delete for this row. */
  offered: boolean;
  /** The platform owner account confirms with the director password first. */
  directorFirst: boolean;
}

export function deleteSteps(type: string | null | undefined, subject: SalesPermissionSubject): DeleteSteps {
  const offered = canDeleteTransaction(type, subject);
  return { offered, directorFirst: offered && subject.isOwner };
}
