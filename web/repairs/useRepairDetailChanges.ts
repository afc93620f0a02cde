// What the repair view changes on the repair itself: its status (asking about an open balance first),
// ready and collected, and the notes typed into it.
import { useState } from "react";
import { getRepairStatusLabel, isPartsToOrderStatus } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { addNote, changeRepairStatus, markRepairCollected, markRepairReady, type NoteField } from "./repairActions";
import { asksAboutBalance, type Repair, type StaffRef } from "./repairRecord";

type Question = { status: string; outstanding: number } | null;

interface DetailChangeInput {
  shopId: string;
  repair: Repair;
  staff: StaffRef;
  settings: ShopSettings | null;
  status: string;
  outstanding: number;
  onChanged: (repair: Repair) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
  /** A status of parts to order asks whether to order them. */
  onPartsToOrder: () => void;
}

export function useRepairDetailChanges({
  shopId,
  repair,
  staff,
  settings,
  status,
  outstanding,
  onChanged,
  show,
  onPartsToOrder,
}: DetailChangeInput) {
  const [question, setQuestion] = useState<Question>(null);
  const [note, setNote] = useState("");
  const [issue, setIssue] = useState("");
  const [busy, setBusy] = useState(false);

  const applyStatus = async (newStatus: string, extra?: Record<string, unknown>) => {
    setQuestion(null);
    const result = await changeRepairStatus(shopId, repair, newStatus, staff, settings, extra);
    if (!result.ok) return show(result.error, "error", 4000);
    if (!result.value) return;
    onChanged(result.value);
    show(`Status changed to ${getRepairStatusLabel(newStatus, settings)}.`);
    if (isPartsToOrderStatus(newStatus)) onPartsToOrder();
  };

  const requestStatus = (newStatus: string) => {
    if (newStatus === status) return;
    if (asksAboutBalance(newStatus) && outstanding > 0.009) return setQuestion({ status: newStatus, outstanding });
    void applyStatus(newStatus);
  };

  const mark = async (what: "ready" | "collected") => {
    setBusy(true);
    const result =
      what === "ready" ? await markRepairReady(shopId, repair, staff) : await markRepairCollected(shopId, repair, staff, settings);
    setBusy(false);
    if (!result.ok) return show(result.error || (what === "ready" ? "Failed to mark ready." : "Failed to mark collected."), "error", 4000);
    onChanged(result.value);
    show(what === "ready" ? "Repair marked as ready for collection." : "Repair marked as collected.");
  };

  const saveNote = async (field: NoteField, value: string, clear: () => void) => {
    const result = await addNote(shopId, repair, field, value, staff.name);
    if (!result.ok) return show(result.error, "error", 4000);
    if (!result.value) return;
    clear();
    onChanged(result.value);
    show(field === "technician_notes" ? "Note added." : "Customer issue added.", "info", 2000);
  };

  return {
    question,
    setQuestion,
    applyStatus,
    requestStatus,
    mark,
    busy,
    note,
    setNote,
    saveNote: () => void saveNote("technician_notes", note, () => setNote("")),
    issue,
    setIssue,
    saveIssue: () => void saveNote("customer_reported_issue", issue, () => setIssue("")),
  };
}
