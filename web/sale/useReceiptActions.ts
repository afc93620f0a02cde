// The receipt choice's actions: print on the till printer or on A4, e-mail, skip, and the printer
// panel's retry. One action runs at a time; when it is done (or the operator skips or closes) the
// drawer opens once, a refund's dismiss action runs, and the till is told.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { prefetchReceiptRaster, receiptRasterKey } from "../print/rasterCache";
import { buildReceiptTemplateHtml } from "../print/receiptHtml";
import { kickCashDrawer, printReceiptWithPrefetch, reconnectReceiptPrinters } from "../print/receiptPrinting";
import { prepareReceiptDataForThermalPrint } from "../print/receiptTemplates";
import type { ReceiptData } from "../print/receiptTypes";
import { hasReceiptPrinterConfigured } from "../print/storedPrinter";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import type { FrameLayout, PaperSize } from "../print/printFrameDocument";
import { enrichReceiptDataWithQr, type TillReceiptSettings } from "./receiptData";
import { linkReceiptEmailToCustomer } from "./receiptEmail";
import { sendReceiptEmail } from "./sendReceiptEmail";

export const THERMAL_UNLOCK_MS = 60_000;
const OTHER_UNLOCK_MS = 45_000;
export const PREFETCH_DELAY_MS = 300;
/** How long the receipt waits for its next-visit promo and QR before it is drawn without them. */
export const ENRICH_WAIT_MS = 3_000;
const HARDWARE_SETTINGS_PATH = "/settings?tab=hardware";

// Said once: "Receipt RCP-… printed via Windows queue.", not "printed (printed via …)".
const PRINTED_VIA: Record<string, string> = {
  usb: " to USB",
  spooler: " via Windows queue",
  serial: " to serial",
  tcp: " via local server",
};

export type Action = "thermal" | "a4" | "email" | "finish";
export const BUSY_TEXT: Record<Action, string> = {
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

/** A print handed to the hidden print frame. */
export interface FrameJob {
  id: number;
  html: string;
  layout: FrameLayout;
  paperSize?: PaperSize;
  width?: string;
}

export type ShowInFrame = (job: Omit<FrameJob, "id">) => void;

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

export interface ReceiptActionsInput {
  pending: PendingReceipt;
  settings: Record<string, unknown> | null;
  notify: Notify;
  onFinished: () => void;
  showInFrame: ShowInFrame;
}

export function useReceiptActions({ pending, settings, notify, onFinished, showInFrame }: ReceiptActionsInput) {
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

  return {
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
  };
}
