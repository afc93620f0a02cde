// The devices of one multi-device intake as the form lists them, and what the
// whole intake is quoted at.
import { intakeTotals } from "./intakeItems";
import type { Repair } from "./repairRecord";

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/** The saved devices of a batch in their booking order. */
export function batchDevices(repairs: readonly Repair[], batchId: string | null): Repair[] {
  if (!batchId) return [];
  return repairs
    .filter((r) => r.intake_batch_id === batchId)
    .sort((a, b) => (Number(a.intake_batch_index) || 0) - (Number(b.intake_batch_index) || 0));
}

export function deviceLine(r: Repair, index: number): string {
  const device = [str(r.device_make), str(r.device_model)].filter(Boolean).join(" ");
  return `Device ${index + 1}: ${device}${str(r.colour) ? ` · ${str(r.colour)}` : ""}`;
}

/**
 * The saved devices' quotes, plus the form's customer total while the form
 * holds a device that is not among them (not the same make, model and IMEI).
 */
export function batchQuoted(batch: readonly Repair[], form: Record<string, unknown>): number {
  const saved = batch.reduce((s, r) => s + (Number(r.quoted_price) || 0), 0);
  const same = (a: unknown, b: unknown) => str(a).toLowerCase() === str(b).toLowerCase();
  const hasDevice = !!(str(form.device_make) || str(form.device_model));
  const among = batch.some(
    (r) => same(r.device_make, form.device_make) && same(r.device_model, form.device_model) && same(r.imei, form.imei),
  );
  return saved + (hasDevice && !among ? intakeTotals(form.repair_items, form.quoted_price).customerTotal : 0);
}
