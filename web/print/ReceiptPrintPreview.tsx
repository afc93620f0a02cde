/**
 * The print preview of a receipt or repair ticket: the page as it will come out of the till printer
 * or an office printer, the fields to include, zoom and pan, print and share as PDF. The page is
 * shown in a frame that runs no scripts.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import { useModalFocus } from "../shared/Dialog";
import { sharePrintPdf } from "./htmlPdf";
import type { PaperSize } from "./printFrameDocument";
import { documentPixels, previewPage, thermalDots } from "./printPreviewStyles";
import type { ReceiptTemplateSection } from "./receiptTypes";
import { TICKET_SECTION_NAMES } from "./sectionNames";
import { ZoomPanViewport } from "./ZoomPanViewport";

export type PreviewLayout = "thermal" | "document";

export interface ReceiptPrintPreviewProps {
  html?: string;
  thermalHtml?: string;
  documentHtml?: string;
  width?: string;
  layout?: PreviewLayout;
  onLayoutChange?: (layout: PreviewLayout) => void;
  paperSize?: PaperSize;
  shareFilename?: string;
  printSections?: ReceiptTemplateSection[];
  onPrintSectionsChange?: (sections: ReceiptTemplateSection[]) => void;
  onClose: () => void;
  /** The caller's print; without it the preview frame prints itself. */
  onPrint?: (layout: PreviewLayout) => Promise<void>;
  onActivity?: () => void;
  /** The dialog's heading and the line under it; without a title, the repair ticket's heading of the layout. */
  title?: string;
  subtitle?: string;
  /** The caller's names for the print button of each layout and for the PDF button. */
  labels?: { thermal?: string; document?: string; share?: string };
  /** The caller's PDF; without it the preview lays its page out as a PDF and shares it. */
  onShare?: () => void;
  testId?: string;
}

/** The preview frame: its height follows the page's, measured on load and a few times after. */
function PreviewFrame(props: {
  page: string;
  width: number;
  height: number;
  onHeight: (height: number) => void;
  frameRef: React.RefObject<HTMLIFrameElement | null>;
}) {
  const { page, width, height, onHeight, frameRef } = props;
  const measure = useCallback(() => {
    const body = frameRef.current?.contentDocument?.body;
    if (body) onHeight(Math.max(200, body.scrollHeight));
  }, [frameRef, onHeight]);
  useEffect(() => {
    const timers = [150, 600, 1200].map((ms) => setTimeout(measure, ms));
    return () => timers.forEach(clearTimeout);
  }, [page, measure]);
  return (
    <iframe
      ref={frameRef}
      title="Print preview"
      data-testid="print-preview-frame"
      sandbox="allow-same-origin allow-modals"
      srcDoc={page}
      onLoad={measure}
      scrolling="no"
      style={{ width, height, border: 0, background: "#fff", display: "block" }}
    />
  );
}

export function ReceiptPrintPreview(p: ReceiptPrintPreviewProps) {
  const layout: PreviewLayout = p.layout ?? "thermal";
  const paper: PaperSize = p.paperSize === "Letter" ? "Letter" : "A4";
  const both = p.thermalHtml !== undefined && p.documentHtml !== undefined;
  const [status, setStatus] = useState<{ text: string; tone: "info" | "error" } | null>(null);
  const [working, setWorking] = useState<"print" | "share" | null>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const [pageHeight, setPageHeight] = useState(200);
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, () => {
    p.onActivity?.();
    p.onClose();
  });
  const source = layout === "document" ? (p.documentHtml ?? p.html ?? "") : (p.thermalHtml ?? p.html ?? "");
  const page = useMemo(() => previewPage(source, layout, p.width, paper), [source, layout, p.width, paper]);
  const pixelWidth = layout === "document" ? documentPixels(paper) : thermalDots(p.width);
  const sections = p.printSections && p.onPrintSectionsChange ? [...p.printSections].sort((a, b) => a.order - b.order) : null;
  const enabled = sections?.filter((s) => s.enabled && s.type !== "spacer").length ?? 0;

  const finish = () => {
    setTimeout(() => {
      p.onActivity?.();
      p.onClose();
    }, 250);
  };

  const print = async () => {
    setStatus(null);
    setWorking("print");
    beginAppBusy(120_000);
    try {
      if (p.onPrint) await p.onPrint(layout);
      else {
        const win = frame.current?.contentWindow;
        if (!win) throw new Error("Preview not ready — wait a moment and try again.");
        win.focus();
        win.print();
      }
      finish();
    } catch (err) {
      setStatus({ text: err instanceof Error && err.message ? err.message : "Print failed.", tone: "error" });
    } finally {
      endAppBusy();
      setWorking(null);
    }
  };

  const share = async () => {
    setStatus(null);
    setWorking("share");
    beginAppBusy(120_000);
    try {
      if (p.onShare) {
        p.onShare();
        return;
      }
      const r = await sharePrintPdf(p.documentHtml ?? p.html ?? source, p.shareFilename ?? "repair-ticket.pdf", paper);
      setStatus(r.ok ? { text: "PDF ready.", tone: "info" } : { text: r.error || "Could not prepare PDF.", tone: "error" });
    } finally {
      endAppBusy();
      setWorking(null);
    }
  };

  return (
    <div className="repairs-cover print-preview" role="dialog" aria-modal="true" aria-label="Print preview" data-testid={p.testId}>
      <div
        ref={card}
        tabIndex={-1}
        className="repairs-dialog print-preview-dialog"
        style={{ width: "min(900px, 95vw)", maxWidth: "95vw", maxHeight: "94vh", overflow: "auto" }}
      >
        <h3>{p.title ?? (layout === "document" ? "Repair Ticket (Office Printer)" : "Repair Ticket (Thermal)")}</h3>
        {p.subtitle && <p>{p.subtitle}</p>}
        {both && p.onLayoutChange && (
          <div className="print-preview-destination" role="radiogroup" aria-label="Print destination">
            <span>Print destination</span>
            <label>
              <input
                type="radio"
                checked={layout === "thermal"}
                onChange={() => {
                  setStatus(null);
                  p.onLayoutChange?.("thermal");
                }}
              />{" "}
              Thermal receipt
            </label>
            <label>
              <input
                type="radio"
                checked={layout === "document"}
                onChange={() => {
                  setStatus(null);
                  p.onLayoutChange?.("document");
                }}
              />{" "}
              Office {paper}
            </label>
          </div>
        )}
        {sections && (
          <details className="print-preview-fields">
            <summary>
              Fields to include on print <span className="repairs-sub">({enabled} enabled)</span>
            </summary>
            <ul>
              {sections
                .filter((s) => s.type !== "spacer")
                .map((s) => (
                  <li key={s.id}>
                    <label>
                      <input
                        type="checkbox"
                        checked={s.enabled}
                        onChange={() => p.onPrintSectionsChange?.(sections.map((x) => (x.id === s.id ? { ...x, enabled: !x.enabled } : x)))}
                      />{" "}
                      {TICKET_SECTION_NAMES[s.type] ?? s.type}
                    </label>
                  </li>
                ))}
            </ul>
          </details>
        )}
        <ZoomPanViewport contentWidth={pixelWidth} contentHeight={pageHeight} resetKey={`${layout}:${page.length}`}>
          <PreviewFrame page={page} width={pixelWidth} height={pageHeight} onHeight={setPageHeight} frameRef={frame} />
        </ZoomPanViewport>
        {status && (
          <p className={status.tone === "error" ? "repairs-error" : "repairs-sub"} role={status.tone === "error" ? "alert" : "status"}>
            {status.text}
          </p>
        )}
        <div className="repairs-dialog-actions">
          <button type="button" data-testid="print-preview-print" disabled={working !== null} onClick={() => void print()}>
            {working === "print"
              ? "Printing…"
              : layout === "thermal"
                ? (p.labels?.thermal ?? "Print to thermal")
                : (p.labels?.document ?? "Print")}
          </button>
          <button type="button" disabled={working !== null} onClick={() => void share()}>
            {working === "share" ? "Preparing…" : (p.labels?.share ?? "Save as PDF")}
          </button>
          <button
            type="button"
            onClick={() => {
              p.onActivity?.();
              p.onClose();
            }}
          >
            Close
          </button>
        </div>
        {working === "print" && (
          <div className="print-preview-working" role="status">
            <p>{layout === "thermal" ? "Printing ticket…" : "Preparing print…"}</p>
            <p>You can close this window — printing continues in the background.</p>
            <button
              type="button"
              onClick={() => {
                p.onActivity?.();
                p.onClose();
              }}
            >
              Close preview
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
