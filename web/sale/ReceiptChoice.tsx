// The receipt choice after a sale or refund: print it on the till printer or on
// A4, e-mail it, or skip it. One action runs at a time; when it is done (or the
// operator skips or closes) the drawer opens once, a refund's dismiss action
// runs, and the till is told.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { prefetchReceiptRaster, receiptRasterKey } from "../print/rasterCache";
import { buildReceiptTemplateHtml } from "../print/receiptHtml";
import { kickCashDrawer, printReceiptWithPrefetch, reconnectReceiptPrinters } from "../print/receiptPrinting";
import { prepareReceiptDataForThermalPrint } from "../print/receiptTemplates";
import type { ReceiptData } from "../print/receiptTypes";
import { hasReceiptPrinterConfigured } from "../print/storedPrinter";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import { ThermalPrintFrame } from "../print/ThermalPrintFrame";
import type { FrameLayout, PaperSize } from "../print/printFrameDocument";
import { Dialog } from "../shared/Dialog";
import { enrichReceiptDataWithQr, type TillReceiptSettings } from "./receiptData";
import { linkReceiptEmailToCustomer } from "./receiptEmail";
import { sendReceiptEmail } from "./sendReceiptEmail";

export const THERMAL_UNLOCK_MS = 60_000;
export const OTHER_UNLOCK_MS = 45_000;
export const PREFETCH_DELAY_MS = 300;
/** How long the receipt waits for its next-visit promo and QR before it is drawn without them. */
export const ENRICH_WAIT_MS = 3_000;
export const HARDWARE_SETTINGS_PATH = "/settings?tab=hardware";

// Said once: "Receipt RCP-… printed via Windows queue.", not "printed (printed via …)".
const PRINTED_VIA: Record<string, string> = {
  usb: " to USB",
  spooler: " via Windows queue",
  serial: " to serial",
  tcp: " via local server",
};

type Action = "thermal" | "a4" | "email" | "finish";
const BUSY_TEXT: Record<Action, string> = {
  thermal: "Printing…",
  a4: "Preparing A4…",
  email: "Sending email…",
  finish: "Finishing…",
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
  shopId: string;
  /** The local writes of the sale; every action waits for them first. */
  persisted: Promise<unknown>;
  /** Work after the choice opens that adds to the receipt (QR, next-visit promo); runs once. */
  enrich?: (data: ReceiptData) => Promise<ReceiptData>;
  /** Offers a next-visit promo for this receipt (a sale that chose none). */
  addPromo?: () => void;
  /** Runs instead of the till's own reset (refunds). */
  dismiss?: () => void;
  /** The dialog's title, where it is not the sale or refund just completed (a receipt printed again). */
  title?: string;
  /** What staff must still do by hand (a card refund keyed on the card terminal), shown above the choices. */
  notice?: string;
}

export type Notify = (text: string, tone?: "info" | "error", ms?: number) => void;

export interface ReceiptChoiceProps {
  pending: PendingReceipt | null;
  settings: Record<string, unknown> | null;
  notify: Notify;
  onFinished: () => void;
}

interface FrameJob {
  id: number;
  html: string;
  layout: FrameLayout;
  paperSize?: PaperSize;
  width?: string;
}

type ShowInFrame = (job: Omit<FrameJob, "id">) => void;

const finalRuns = new WeakMap<PendingReceipt, Promise<ReceiptData>>();

/**
 * The receipt as it is printed, settled once however often the dialog mounts: after the sale's
 * local writes, with the enrichment that arrives within ENRICH_WAIT_MS (else without it). Every
 * action and the image drawn ahead use this one content, so the image is drawn once.
 */
function finalReceiptData(pending: PendingReceipt): Promise<ReceiptData> {
  let run = finalRuns.get(pending);
  if (!run) {
    const enriched = pending.enrich
      ? pending.enrich(pending.receiptData).catch((err: unknown) => {
          console.warn("[POS] Post-sale receipt enrich failed:", err);
          return null;
        })
      : Promise.resolve(null);
    run = pending.persisted
      .catch(() => undefined)
      .then(() => {
        let timer: ReturnType<typeof setTimeout> | undefined;
        const late = new Promise<null>((ok) => (timer = setTimeout(() => ok(null), ENRICH_WAIT_MS)));
        return Promise.race([enriched, late]).finally(() => clearTimeout(timer));
      })
      .then((data) => data ?? pending.receiptData);
    finalRuns.set(pending, run);
  }
  return run;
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
  const navigate = useNavigate();
  const shopSettings = (settings ?? {}) as TillReceiptSettings;
  const settingsRef = useRef(shopSettings);
  settingsRef.current = shopSettings;
  const prepare = useCallback((d: ReceiptData) => prepareReceiptDataForThermalPrint(d, settingsRef.current), []);
  const [initial] = useState(() => prepare(pending.receiptData));
  const data = useRef<ReceiptData>(initial);
  /** The receipt's settled content (see finalReceiptData), prepared for printing. */
  const settled = useCallback(async (): Promise<ReceiptData> => {
    data.current = prepare(await finalReceiptData(pending));
    return data.current;
  }, [pending, prepare]);
  const [action, setAction] = useState<Action | null>(null);
  const running = useRef<{ action: Action } | null>(null);
  const [emailOpen, setEmailOpen] = useState(false);
  const [email, setEmail] = useState(pending.defaultEmail);
  const [printerPanel, setPrinterPanel] = useState(false);
  const finished = useRef(false);
  const number = pending.receiptNumber;
  const key = `pos-${number}`;

  /** The receipt as the till printer gets it: with the shop's QR image, ready for the renderer. */
  const thermalData = useCallback(
    async (): Promise<ReceiptData> => prepare(await enrichReceiptDataWithQr(await settled(), settingsRef.current)),
    [prepare, settled],
  );

  // The image is drawn ahead once, from the settled receipt: never before the sale is written, and
  // not again when the promo arrives.
  useEffect(() => {
    let live = true;
    const delay = new Promise<void>((ok) => setTimeout(ok, PREFETCH_DELAY_MS));
    void Promise.all([thermalData(), delay]).then(([d]) => {
      if (live) void prefetchReceiptRaster(receiptRasterKey(key, d), d);
    });
    return () => {
      live = false;
    };
    // Once per receipt: the dialog is keyed by it, and all of these stay the same while it is open.
  }, [thermalData, key]);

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
    if (pending.dismiss) pending.dismiss();
    onFinished();
  };

  /** Runs one action at a time; the dialog unlocks by itself if the action never answers. */
  const run = async (kind: Action, work: () => Promise<boolean>) => {
    if (running.current || finished.current) return;
    const token = { action: kind };
    running.current = token;
    setAction(kind);
    const release = () => {
      if (running.current !== token) return;
      running.current = null;
      setAction(null);
    };
    const limit = kind === "thermal" ? THERMAL_UNLOCK_MS : OTHER_UNLOCK_MS;
    const unlock = setTimeout(release, limit);
    // The locks stay off while the receipt is being handed over.
    beginAppBusy(limit);
    try {
      await pending.persisted.catch(() => undefined);
      if (await work()) finish();
    } catch (err) {
      // The print and mail calls answer with results; this is the unforeseen, and the choice stays open.
      console.warn("[POS] Receipt action failed:", err);
      const message = err instanceof Error ? err.message : "";
      notify(
        kind === "email" ? message || "Failed to send email." : `Sale complete, but print failed: ${message || "Unknown error"}`,
        "error",
        8000,
      );
    } finally {
      endAppBusy();
      clearTimeout(unlock);
      release();
    }
  };

  const printThermal = () =>
    run("thermal", async () => {
      const d = await thermalData();
      const result = await printReceiptWithPrefetch(
        key,
        d,
        (html) => showInFrame({ html, layout: "thermal", width: d.width }),
        settingsRef.current,
      );
      if (result.success) {
        notify(`Receipt ${number} printed${PRINTED_VIA[result.method] ?? ""}.`, "info", 4000);
        return true;
      }
      if (hasReceiptPrinterConfigured()) {
        setPrinterPanel(true);
        notify(`Sale complete, but print failed: ${result.error || "Reconnect your printer and tap Print receipt."}`, "error", 8000);
      } else {
        notify(`Sale complete, but print failed: ${result.error || "Unknown error"}`, "error", 8000);
      }
      return false;
    });

  const printA4 = () =>
    run("a4", async () => {
      const d = await thermalData();
      showInFrame({ html: buildReceiptTemplateHtml(d, { layout: "document", paperSize: "A4" }), layout: "document", paperSize: "A4" });
      notify(`Receipt ${number} sent to A4 print.`, "info", 4000);
      return true;
    });

  const sendEmail = () => {
    if (!emailOpen) {
      setEmailOpen(true);
      return;
    }
    const to = email.trim();
    if (!to) {
      notify("Enter an email address.", "error", 4000);
      return;
    }
    void run("email", async () => {
      const result = await sendReceiptEmail(to, await settled(), settingsRef.current as TillReceiptSettings, number, pending.shopId);
      if (!result.success) {
        notify(result.error || "Failed to send email.", "error", 6000);
        return false;
      }
      const link = await linkReceiptEmailToCustomer(pending.shopId, to, pending.transactionIds).catch((err: unknown) => {
        console.warn("[POS] Linking the receipt e-mail to a customer failed:", err);
        return { linked: false, customerName: null };
      });
      const sent = result.queued ? "Receipt email queued." : "Receipt emailed successfully.";
      notify(link.linked ? `${sent} Linked to ${link.customerName}'s profile.` : sent, "info", 5000);
      return true;
    });
  };

  const skip = () => void run("finish", async () => true);

  const printFromPanel = () =>
    run("thermal", async () => {
      try {
        await reconnectReceiptPrinters();
        const d = await thermalData();
        const result = await printReceiptWithPrefetch(key, d, undefined, settingsRef.current);
        if (result.success) notify(`Receipt printed: ${number || "sale"}`, "info", 4000);
        else notify(`Print failed: ${result.error || "Check printer is connected and powered on."}`, "error", 8000);
      } catch {
        notify("Print failed. Check printer connection.", "error", 8000);
      }
      return true;
    });

  const openSettings = () => {
    // The sale is finished first, so coming back to the till never shows its basket again.
    finish();
    navigate(HARDWARE_SETTINGS_PATH);
  };

  const busy = action !== null;
  if (printerPanel) {
    return (
      <Dialog title="Sale complete — printer not connected" onClose={finish} testId="till-printer-panel">
        <p>
          {number
            ? `Receipt ${number} was saved. Plug in your till printer, then tap Print receipt.`
            : "Pair your till receipt printer in Settings → Hardware. The app will remember this device on this tablet."}
        </p>
        {busy && <p role="status">Please wait — one print at a time</p>}
        <div className="till-checkout-actions">
          <button type="button" className="till-primary" onClick={() => void printFromPanel()} disabled={busy}>
            {busy ? BUSY_TEXT.thermal : "Print receipt"}
          </button>
          <button type="button" onClick={openSettings} disabled={busy}>
            Open Settings
          </button>
          <button type="button" onClick={finish} disabled={busy}>
            Dismiss
          </button>
        </div>
      </Dialog>
    );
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
