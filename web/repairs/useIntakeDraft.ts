// The draft a new intake is kept as while it is typed: its id (which its photos are stored under too),
// the form's changes marked as touched, the form held over a screen lock, and the save every two seconds.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import type { IntakeForm as FormFields } from "./intakeSave";
import { useIntakeHold, type KeptIntake } from "./intakeSession";
import { hasDraftContent, newDraftId, type DraftSnapshot } from "./repairDrafts";
import type { Repair } from "./repairRecord";

const AUTOSAVE_EVERY_MS = 2000;

interface IntakeDraftInput {
  form: FormFields;
  setForm: Dispatch<SetStateAction<FormFields>>;
  editing: Repair | null;
  draft: { id: string; fields: DraftSnapshot } | null;
  restored?: KeptIntake | null;
  autoSave: (id: string, snapshot: DraftSnapshot) => void;
  deleteDraft: (id: string) => Promise<boolean>;
  onDraftId?: (id: string | null) => void;
}

export function useIntakeDraft({ form, setForm, editing, draft, restored, autoSave, deleteDraft, onDraftId }: IntakeDraftInput) {
  const draftId = useRef<string | null>(draft?.id ?? restored?.draftId ?? null);
  // The id a new intake's photos are stored under: the draft's, which the saved repair keeps.
  const [photoId, setPhotoId] = useState<string>(() => draft?.id ?? restored?.draftId ?? newDraftId());
  const photoIdRef = useRef(photoId);
  photoIdRef.current = photoId;
  const lastHanded = useRef("");
  const formRef = useRef(form);
  formRef.current = form;
  const touched = useRef(!!draft || !!restored);

  const set = (field: string, value: unknown) => {
    touched.current = true;
    setForm((f) => ({ ...f, [field]: value }));
  };
  const setMany = (patch: Record<string, unknown>) => {
    touched.current = true;
    setForm((f) => ({ ...f, ...patch }));
  };

  // Set once the form is saved for good or closed: from then on nothing of it is kept.
  const finished = useRef(false);
  // While the form is open no lock interrupts it, and its content outlives a lock.
  useIntakeHold(() =>
    finished.current
      ? null
      : {
          formOpen: true,
          editId: editing?.id ?? null,
          draftId: draftId.current ?? photoIdRef.current,
          form: formRef.current,
        },
  );

  // A new intake is kept as a draft from its first change, every two seconds.
  useEffect(() => {
    if (editing) return;
    const timer = setInterval(() => {
      if (!touched.current || finished.current) return;
      const snapshot = formRef.current;
      if (!hasDraftContent(snapshot)) {
        if (draftId.current) void deleteDraft(draftId.current);
        draftId.current = null;
        lastHanded.current = "";
        return;
      }
      if (!draftId.current) {
        draftId.current = photoIdRef.current;
        onDraftId?.(draftId.current);
      }
      const json = JSON.stringify(snapshot);
      if (json === lastHanded.current) return;
      lastHanded.current = json;
      autoSave(draftId.current, snapshot);
    }, AUTOSAVE_EVERY_MS);
    return () => clearInterval(timer);
  }, [editing, autoSave, deleteDraft, onDraftId]);

  return { draftId, photoId, setPhotoId, photoIdRef, lastHanded, formRef, touched, finished, set, setMany };
}
