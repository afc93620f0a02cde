// The intake form's place on the repairs page: which form is open (new, editing, a draft or one kept
// over a screen lock), the draft it writes, and the payment and ticket steps after a new intake.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { keepIntake, keptIntake, keptIntakeWasSaved, type KeptIntake } from "./intakeSession";
import type { Repair } from "./repairRecord";

type IntakeFormState = {
  editing: Repair | null;
  draft: { id: string; fields: Record<string, unknown> } | null;
  key: number;
  restored?: KeptIntake | null;
};

export function useRepairIntakeFlow(shopId: string | null, loading: boolean, repairs: Repair[]) {
  // The draft the open intake form writes: no clean-up may take it from under the form.
  const openDraft = useRef<string | null>(null);
  const draftGuard = useMemo(
    () => ({
      get openDraftId() {
        return openDraft.current;
      },
    }),
    [],
  );
  const [intake, setIntake] = useState<IntakeFormState | null>(null);
  // The ticket and shop-copy steps that follow a new intake's payment choice.
  const [afterIntake, setAfterIntake] = useState<Repair | null>(null);
  const [paymentFor, setPaymentFor] = useState<Repair | null>(null);
  // A form that was open when the screen locked comes back as it was, once the list is read.
  const reopened = useRef(false);
  useEffect(() => {
    if (reopened.current || loading || !shopId) return;
    reopened.current = true;
    const kept = keptIntake();
    if (!kept) return;
    const editing = kept.editId ? (repairs.find((r) => r.id === kept.editId) ?? null) : null;
    // The repair it edited is gone, or the new intake it held is booked in: reopening it would book
    // the device twice.
    if ((kept.editId && !editing) || keptIntakeWasSaved(kept, repairs)) return keepIntake(null);
    setIntake({ editing, draft: null, key: Date.now(), restored: kept });
  }, [loading, shopId, repairs]);
  const setOpenDraft = useCallback((id: string | null) => {
    openDraft.current = id;
  }, []);
  return { openDraft, draftGuard, setOpenDraft, intake, setIntake, afterIntake, setAfterIntake, paymentFor, setPaymentFor };
}

export type RepairIntakeFlow = ReturnType<typeof useRepairIntakeFlow>;
