/**
 * Printing repair tickets from the repairs page: the destination chooser, the ticket preview with
 * its field toggles, the print itself (till printer or the system print dialog), tickets printed
 * one after another, and the sticker label.
 */
import { useCallback, useRef, useState, type ReactNode } from "react";
import type { ShopSettings } from "../settings/settingsKeys";
import { ReceiptPrintPreview, type PreviewLayout } from "../print/ReceiptPrintPreview";
import { ThermalPrintFrame } from "../print/ThermalPrintFrame";
import { clearPrefetchedReceiptRaster } from "../print/rasterCache";
import type { ReceiptTemplateSection } from "../print/receiptTypes";
import { errorText } from "../bridge/bridgeTypes";
import type { Repair } from "./repairRecord";
import {
  buildRepairTicketData,
  LABEL_FAILED_DEFAULT,
  PREVIEW_LOADING_MESSAGE,
  prefetchTicket,
  printRepairLabel,
  printWithDestination,
  THERMAL_FAILED_MESSAGE,
  ticketDestination,
  ticketPaidAmounts,
  ticketPaperSize,
  ticketPreviewLayout,
  ticketQrImage,
  ticketSections,
  type PaperSize,
  type RepairTicketData,
} from "./repairTicket";

type Show = (text: string, tone?: "info" | "error", ms?: number) => void;

interface OpenTicket {
  repairs: Repair[];
  sections: ReceiptTemplateSection[];
  layout: PreviewLayout;
  data: RepairTicketData | null;
  rasterKey: string | null;
  qr?: string;
  paidOf: (r: Repair) => number;
}

interface FrameJob {
  id: number;
  html: string;
  layout: PreviewLayout;
  paperSize: PaperSize;
  width?: string;
}

export interface TicketPrintingOptions {
  shopId: string;
  settings: ShopSettings | null;
  show: Show;
  /** Called when the last ticket of a run is closed. */
  onDone?: () => void;
}

const pdfName = (r: Repair) => `repair-${String(r.ticket_number ?? "") || "ticket"}.pdf`;

export function useTicketPrinting({ shopId, settings, show, onDone }: TicketPrintingOptions) {
  const [open, setOpen] = useState<OpenTicket | null>(null);
  const [choosing, setChoosing] = useState<Repair[] | null>(null);
  const [frame, setFrame] = useState<FrameJob | null>(null);
  const queue = useRef<Repair[][]>([]);
  const done = useRef(onDone);
  done.current = onDone;
  const frameId = useRef(0);

  const showInFrame = useCallback(
    (html: string, layout: PreviewLayout, paperSize: PaperSize) => {
      setFrame({
        id: ++frameId.current,
        html,
        layout,
        paperSize,
        width: typeof settings?.thermal_printer_width === "string" ? settings.thermal_printer_width : undefined,
      });
    },
    [settings],
  );

  const build = useCallback(
    (t: Omit<OpenTicket, "data" | "rasterKey">): OpenTicket => {
      const data = buildRepairTicketData(t.repairs[0], t.sections, {
        settings,
        batchRepairs: t.repairs.length > 1 ? t.repairs : undefined,
        paidOf: t.paidOf,
        qrCodeDataUrl: t.qr,
      });
      return { ...t, data, rasterKey: prefetchTicket(data.receiptData) };
    },
    [settings],
  );

  const startPreview = useCallback(
    async (repairs: Repair[], layout: PreviewLayout) => {
      const sections = ticketSections(settings);
      setOpen({ repairs, sections, layout, data: null, rasterKey: null, paidOf: () => 0 });
      const [paidOf, qr] = await Promise.all([ticketPaidAmounts(shopId, repairs), ticketQrImage(settings, sections)]);
      const built = build({ repairs, sections, layout, qr, paidOf });
      setOpen((cur) => (cur && cur.repairs === repairs ? built : cur));
    },
    [build, settings, shopId],
  );

  const next = useCallback(() => {
    const following = queue.current.shift();
    if (!following) {
      done.current?.();
      return;
    }
    if (ticketDestination(settings) === "prompt") setChoosing(following);
    else void startPreview(following, ticketPreviewLayout(settings));
  }, [settings, startPreview]);

  /** Opens the ticket of one repair, or the joint ticket of several; more runs queue behind it. */
  const printTickets = useCallback(
    (runs: Repair[][]) => {
      queue.current = runs.slice();
      next();
    },
    [next],
  );

  const close = () => {
    setOpen(null);
    clearPrefetchedReceiptRaster();
    next();
  };

  const element: ReactNode = (
    <>
      {choosing && (
        <div className="repairs-cover" role="dialog" aria-label="Print repair ticket">
          <div className="repairs-dialog">
            <h3>Print repair ticket</h3>
            <p>Choose how you want to print this ticket.</p>
            <div className="repairs-dialog-actions">
              <button
                type="button"
                onClick={() => {
                  const r = choosing;
                  setChoosing(null);
                  void startPreview(r, "thermal");
                }}
              >
                Thermal receipt printer <span className="repairs-sub">USB or network till printer (narrow roll)</span>
              </button>
              <button
                type="button"
                onClick={() => {
                  const r = choosing;
                  setChoosing(null);
                  void startPreview(r, "document");
                }}
              >
                Office / WiFi printer{" "}
                <span className="repairs-sub">
                  {ticketPaperSize(settings) === "Letter" ? "US Letter" : "A4"} — opens system print dialog (WiFi, AirPrint, etc.)
                </span>
              </button>
              <button
                type="button"
                onClick={() => {
                  setChoosing(null);
                  next();
                }}
              >
                Cancel
              </button>
            </div>
          </div>
        </div>
      )}
      {open && (
        <ReceiptPrintPreview
          thermalHtml={open.data?.thermalHtml ?? ""}
          documentHtml={open.data?.documentHtml ?? ""}
          width={typeof settings?.thermal_printer_width === "string" ? settings.thermal_printer_width : "80mm"}
          layout={open.layout}
          onLayoutChange={(layout) => setOpen((cur) => (cur ? { ...cur, layout } : cur))}
          paperSize={ticketPaperSize(settings)}
          shareFilename={pdfName(open.repairs[0])}
          printSections={open.sections}
          onPrintSectionsChange={(sections) => {
            if (!open.data) return;
            const built = build({ ...open, sections });
            setOpen((cur) => (cur && cur.repairs === open.repairs ? built : cur));
          }}
          onClose={close}
          onPrint={async (layout) => {
            if (!open.data) throw new Error(PREVIEW_LOADING_MESSAGE);
            const outcome = await printWithDestination(open.data, layout, showInFrame, open.rasterKey ?? undefined);
            if (!outcome.result.success) throw new Error(outcome.result.error || THERMAL_FAILED_MESSAGE);
            show(outcome.message, outcome.tone, outcome.ms);
          }}
        />
      )}
      {frame && (
        <ThermalPrintFrame key={frame.id} html={frame.html} trigger layout={frame.layout} paperSize={frame.paperSize} width={frame.width} />
      )}
    </>
  );

  return { printTickets, element, busy: open !== null || choosing !== null };
}

/** The sticker label of a repair, with the page's messages. */
export async function printRepairStickerWithMessages(
  repair: Repair,
  o: { shopId: string; settings: ShopSettings | null; customerName?: string; currentStaffName?: string; show: Show },
): Promise<boolean> {
  o.show("Sending repair label to printer…", "info", 60_000);
  try {
    await printRepairLabel({
      repair,
      shopId: o.shopId,
      settings: o.settings,
      shopName: typeof o.settings?.shop_name === "string" ? o.settings.shop_name : undefined,
      currencyCode: typeof o.settings?.currency_code === "string" ? o.settings.currency_code : undefined,
      customerName: o.customerName,
      currentStaffName: o.currentStaffName,
    });
    o.show("Repair label sent to printer.", "info", 3000);
    return true;
  } catch (err) {
    o.show(errorText(err) || LABEL_FAILED_DEFAULT, "error", 5000);
    return false;
  }
}
