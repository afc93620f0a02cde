// Deleting a sale from the records: who is offered it and when the director
// password comes first. The delete itself is `deleteSaleAndOrders`, through the
// back-end's checked procedure in every edition.
import { repositories } from "../data/storage";
import { deleteSaleAndOrders } from "../transactions/saleOrders";
import { canDeleteTransaction, type SalesPermissionSubject, type StoredTransaction } from "../transactions/transactionLoading";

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

/** Deletes the sale (and its orders) through the back-end, then this device's copy of it. */
export async function deleteSaleHere(shopId: string, tx: StoredTransaction): ReturnType<typeof deleteSaleAndOrders> {
  const result = await deleteSaleAndOrders(shopId, tx);
  if (result.success) await repositories.transactions.deleteLocal([tx.id]).catch(() => undefined);
  return result;
}
