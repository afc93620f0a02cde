// Taking a repair's money at the till from the repairs page: which devices of
// an intake still owe something, what the deposit keypad allows, and the till
// addresses of "Add all to POS" and of charging another item instead.
import { repairHandoff, tillAddress } from "../sale/tillHandoff";
import { NOTHING } from "../shared/money";
import { batchTotals, isPaidInFull, repairGrandTotal } from "./repairMoney";
import type { Repair } from "./repairRecord";

/** A device of the batch with what it still owes. */
export interface OwingDevice {
  repair: Repair;
  label: string;
  balance: number;
}

export function deviceLabel(r: Repair): string {
  return `${String(r.device_make ?? "")} ${String(r.device_model ?? "")}`.trim() || String(r.ticket_number ?? "");
}

/** The devices of `batch` with a balance above nothing, in their order; `paid` gives each one's amount paid. */
export function owingDevices(batch: readonly Repair[], paid: (r: Repair) => number): OwingDevice[] {
  return batch
    .map((repair) => ({ repair, label: deviceLabel(repair), balance: Math.max(0, repairGrandTotal(repair) - paid(repair)) }))
    .filter((d) => d.balance > NOTHING);
}

export interface DepositKeypadState {
  amount: number;
  /** "Max £x" when the amount is above the balance. */
  warning: string;
  canConfirm: boolean;
}

/** The keypad's amount (typed in pence) against the largest deposit: above it, or nothing, it cannot be confirmed. */
export function depositKeypadState(pence: number, max: number, symbol: string): DepositKeypadState {
  const amount = pence / 100;
  const over = amount - max > 0.001;
  return { amount, warning: over ? `Max ${symbol}${max.toFixed(2)}` : "", canConfirm: pence > 0 && !over };
}

/** "Add all to POS": the batch's devices not fully paid (all of them when every one is), for their balances, with no hand-off record. */
export function addAllToTillAddress(batch: readonly Repair[], paid: (r: Repair) => number): string {
  const unpaid = batch.filter((r) => !isPaidInFull(r, paid(r)));
  const chosen = unpaid.length ? unpaid : batch;
  return tillAddress(repairHandoff(chosen, { kind: "balance" }));
}

/** An unrepairable device closed at £0 while another item (an inspection, say) is charged at the till. */
export function chargeItemAddress(repair: Repair): string {
  return tillAddress(repairHandoff([repair], { kind: "charge" }));
}

/** The batch panel's totals line and one line per device. */
export function batchSummary(batch: readonly Repair[], paid: (r: Repair) => number) {
  const totals = batchTotals(batch, (r) => paid(r as Repair));
  return {
    totalQuoted: totals.grandTotal,
    devices: batch.map((r, i) => {
      const p = paid(r);
      return {
        repair: r,
        heading: `Device ${i + 1}: ${`${String(r.device_make ?? "")} ${String(r.device_model ?? "")}`.trim()}`,
        grandTotal: repairGrandTotal(r),
        paid: p,
        fullyPaid: isPaidInFull(r, p),
      };
    }),
  };
}
