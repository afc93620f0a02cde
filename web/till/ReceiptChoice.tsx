// The receipt choice after a sale or refund: print, e-mail or skip the receipt.
// One action runs at a time; when it is done (or the operator skips or closes)
// the drawer opens once, a refund's dismiss action runs, and the till is told.
import { useRef, useState } from "react";
import { kickCashDrawer, printReceiptWithPrefetch } from "../print/receiptPrinting";
import type { ReceiptData, ReceiptShopSettings } from "../print/receiptTypes";
import { Dialog } from "./Dialog";
import { enrichReceiptDataWithQr, type TillReceiptSettings } from "./receiptData";

export const THERMAL_UNLOCK_MS = 60_000;

const PRINTED_VIA: Record<string, string> = {
  usb: " (printed to USB)",
  spooler: " (printed via Windows queue)",
  serial: " (printed to serial)",
  tcp: " (printed via local server)",
};

/** What the till hands the receipt choice once a sale or refund is recorded. */
export interface PendingReceipt {
  receiptData: ReceiptData;
  receiptNumber: string;
  totalLabel: string;
  kind: "sale" | "refund";
  defaultEmail: string;
  transactionIds: string[];
  saleTotal: number;
  drawer: boolean;
  /** The local writes of the sale; every action waits for them first. */
  persisted: Promise<unknown>;
  /** Runs instead of the till's own reset (refunds). */
  dismiss?: () => void;
}

export type Notify = (text: string, tone?: "info" | "error", ms?: number) => void;

export interface ReceiptChoiceProps {
  pending: PendingReceipt;
  settings: Record<string, unknown> | null;
  notify: Notify;
  onFinished: () => void;
}

export function ReceiptChoice({ pending, settings, notify, onFinished }: ReceiptChoiceProps) {
  const [busy, setBusy] = useState(false);
  const finished = useRef(false);

  const finish = () => {
    if (finished.current) return;
    finished.current = true;
    if (pending.drawer) {
      void kickCashDrawer()
        .then((r) => {
          if (!r.success) console.warn("[POS] Cash drawer kick failed:", r.error);
        })
        .catch((error: unknown) => console.warn("[POS] Cash drawer kick failed:", error));
    }
    pending.dismiss?.();
    onFinished();
  };

  const printThermal = async () => {
    if (busy) return;
    setBusy(true);
    const unlock = setTimeout(() => setBusy(false), THERMAL_UNLOCK_MS);
    try {
      await pending.persisted.catch(() => undefined);
      const shopSettings = (settings ?? {}) as unknown as TillReceiptSettings;
      const data = await enrichReceiptDataWithQr(pending.receiptData, shopSettings);
      const result = await printReceiptWithPrefetch(
        `pos-${pending.receiptNumber}`,
        data,
        undefined,
        shopSettings as ReceiptShopSettings,
      );
      if (result.success) {
        notify(`Receipt ${pending.receiptNumber} printed${PRINTED_VIA[result.method] ?? ""}.`, "info", 4000);
        finish();
      } else {
        notify(`Sale complete, but print failed: ${result.error || "Unknown error"}`, "error", 8000);
      }
    } finally {
      clearTimeout(unlock);
      setBusy(false);
    }
  };

  const title = pending.kind === "refund" ? "Refund complete" : "Sale complete";
  return (
    <Dialog title={title} onClose={finish} testId="till-receipt-choice">
      <p data-testid="till-receipt-number">
        Receipt {pending.receiptNumber} · {pending.totalLabel}
      </p>
      <p>How would you like to provide the receipt?</p>
      {busy && <p role="status">Please wait — one print at a time</p>}
      <div className="till-checkout-actions">
        <button type="button" className="till-primary" data-testid="till-print-receipt" onClick={() => void printThermal()} disabled={busy}>
          {busy ? "Printing…" : "Print thermal"}
        </button>
        <button type="button" data-testid="till-no-receipt" onClick={finish} disabled={busy}>
          No receipt
        </button>
        <button type="button" onClick={finish} disabled={busy}>
          Cancel / close
        </button>
      </div>
    </Dialog>
  );
}
