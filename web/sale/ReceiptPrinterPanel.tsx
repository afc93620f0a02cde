// Shown when the till printer did not take the receipt: print it again, set the printer up, or go on.
import { Dialog } from "../shared/Dialog";
import { BUSY_TEXT } from "./useReceiptActions";

export interface ReceiptPrinterPanelProps {
  number: string;
  busy: boolean;
  onPrint: () => Promise<void>;
  onOpenSettings: () => void;
  onDismiss: () => void;
}

export function ReceiptPrinterPanel({ number, busy, onPrint, onOpenSettings, onDismiss }: ReceiptPrinterPanelProps) {
  return (
    <Dialog title="Sale complete — printer not connected" onClose={onDismiss} testId="till-printer-panel">
      <p>
        {number
          ? `Receipt ${number} was saved. Plug in your till printer, then tap Print receipt.`
          : "Pair your till receipt printer in Settings → Hardware. The app will remember this device on this tablet."}
      </p>
      {busy && <p role="status">Please wait — one print at a time</p>}
      <div className="till-checkout-actions">
        <button type="button" className="till-primary" onClick={() => void onPrint()} disabled={busy}>
          {busy ? BUSY_TEXT.thermal : "Print receipt"}
        </button>
        <button type="button" onClick={onOpenSettings} disabled={busy}>
          Open Settings
        </button>
        <button type="button" onClick={onDismiss} disabled={busy}>
          Dismiss
        </button>
      </div>
    </Dialog>
  );
}
