// The receipt choice after a sale or refund: print it on the till printer or on
// A4, e-mail it, or skip it. One action runs at a time; when it is done (or the
// operator skips or closes) the drawer opens once, a refund's dismiss action
// runs, and the till is told.
import { useCallback, useRef, useState } from "react";
import { ThermalPrintFrame } from "../print/ThermalPrintFrame";
import { Dialog } from "../shared/Dialog";
import { ReceiptPrinterPanel } from "./ReceiptPrinterPanel";
import { BUSY_TEXT, useReceiptActions, type FrameJob, type Notify, type PendingReceipt, type ShowInFrame } from "./useReceiptActions";

export { ENRICH_WAIT_MS, PREFETCH_DELAY_MS, THERMAL_UNLOCK_MS, type Notify, type PendingReceipt } from "./useReceiptActions";

export interface ReceiptChoiceProps {
  pending: PendingReceipt | null;
  settings: Record<string, unknown> | null;
  notify: Notify;
  onFinished: () => void;
}

/**
 * The receipt choice, and beside it the hidden print frame for A4 and browser prints. The frame
 * stays mounted after the choice closes so that a print started by the last action still runs.
 */
export function ReceiptChoice({ pending, ...rest }: ReceiptChoiceProps) {
  const [frame, setFrame] = useState<FrameJob | null>(null);
  const next = useRef(0);
  const focusBefore = useRef<Element | null>(null);
  const showInFrame = useCallback<ShowInFrame>((job) => {
    focusBefore.current = document.activeElement;
    setFrame({ ...job, id: ++next.current });
  }, []);
  // The print dialog leaves focus in the hidden frame, where the till's keys and scans would go.
  const afterPrint = useCallback(() => {
    window.focus();
    const now = document.activeElement;
    if (now instanceof HTMLIFrameElement) now.blur();
    const back = focusBefore.current;
    if (back instanceof HTMLElement && back.isConnected) back.focus({ preventScroll: true });
  }, []);
  return (
    <>
      {pending && <ReceiptChoiceDialog key={pending.receiptNumber} pending={pending} showInFrame={showInFrame} {...rest} />}
      {frame && (
        <ThermalPrintFrame
          key={frame.id}
          html={frame.html}
          trigger
          onAfterPrint={afterPrint}
          layout={frame.layout}
          paperSize={frame.paperSize}
          width={frame.width}
        />
      )}
    </>
  );
}

function ReceiptChoiceDialog({
  pending,
  settings,
  notify,
  onFinished,
  showInFrame,
}: Omit<ReceiptChoiceProps, "pending"> & { pending: PendingReceipt; showInFrame: ShowInFrame }) {
  const {
    number,
    action,
    emailOpen,
    email,
    setEmail,
    printerPanel,
    finish,
    printThermal,
    printA4,
    sendEmail,
    skip,
    printFromPanel,
    openSettings,
  } = useReceiptActions({ pending, settings, notify, onFinished, showInFrame });
  const busy = action !== null;
  if (printerPanel) {
    return <ReceiptPrinterPanel number={number} busy={busy} onPrint={printFromPanel} onOpenSettings={openSettings} onDismiss={finish} />;
  }

  return (
    <Dialog
      title={pending.title ?? (pending.kind === "refund" ? "Refund complete" : "Sale complete")}
      onClose={skip}
      testId="till-receipt-choice"
    >
      <p data-testid="till-receipt-number">
        Receipt {number} · {pending.totalLabel}
      </p>
      {pending.notice && (
        <p className="till-receipt-notice" role="alert" data-testid="till-receipt-notice">
          {pending.notice}
        </p>
      )}
      <p>How would you like to provide the receipt?</p>
      {busy && (
        <p role="status">
          <span>{BUSY_TEXT[action]}</span> <span>Please wait — one print at a time</span>
        </p>
      )}
      {emailOpen && (
        <label className="till-row">
          Customer email
          <input
            type="email"
            data-testid="till-receipt-email"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") sendEmail();
            }}
            disabled={busy}
            autoFocus
          />
        </label>
      )}
      <div className="till-checkout-actions">
        <button type="button" className="till-primary" data-testid="till-print-receipt" onClick={() => void printThermal()} disabled={busy}>
          {action === "thermal" ? BUSY_TEXT.thermal : "Print thermal"}
        </button>
        <button type="button" data-testid="till-print-a4" onClick={() => void printA4()} disabled={busy}>
          {action === "a4" ? BUSY_TEXT.a4 : " Print A4"}
        </button>
        <button type="button" data-testid="till-email-receipt" onClick={sendEmail} disabled={busy}>
          {action === "email" ? BUSY_TEXT.email : emailOpen ? "Send email" : "Email receipt"}
        </button>
        {pending.addPromo && (
          <button type="button" data-testid="till-add-receipt-promo" onClick={pending.addPromo} disabled={busy}>
            Add promo to receipt
          </button>
        )}
        <button type="button" data-testid="till-no-receipt" onClick={skip} disabled={busy}>
          {action === "finish" ? BUSY_TEXT.finish : "No receipt"}
        </button>
        <button type="button" data-testid="till-close-receipt" onClick={skip} disabled={busy}>
          Cancel / close
        </button>
      </div>
    </Dialog>
  );
}
