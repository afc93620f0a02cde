// The refund being keyed at the till, kept for this session so that leaving the till or a reload does not lose it.
import { sessionStore } from "../shared/webStorage";
import type { RefundPanelFields } from "../transactions/RefundPanel";
import type { StoredTransaction } from "../transactions/transactionLoading";

const DRAFT_KEY = "halvorine-pos-refund-draft";

export type RefundDraft = Partial<RefundPanelFields> & { refundReceipt?: string; originalTx?: StoredTransaction | null };

export function readDraft(): RefundDraft | null {
  try {
    const raw = sessionStore()?.getItem(DRAFT_KEY);
    const draft: unknown = raw ? JSON.parse(raw) : null;
    return draft && typeof draft === "object" ? (draft as RefundDraft) : null;
  } catch {
    return null;
  }
}

export function writeDraft(draft: RefundDraft | null): void {
  try {
    if (draft) sessionStore()?.setItem(DRAFT_KEY, JSON.stringify(draft));
    else sessionStore()?.removeItem(DRAFT_KEY);
  } catch {
    // A draft is a convenience; a full storage only means it is not kept.
  }
}
