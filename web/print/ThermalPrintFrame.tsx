import { useEffect, useMemo, useRef } from "react";
import { buildPrintFrameDocument, documentMillimetres, rollMillimetres, type FrameLayout, type PaperSize } from "./printFrameDocument";

const PRINT_DELAY_MS = 800;

export interface ThermalPrintFrameProps {
  html: string;
  trigger: boolean;
  onAfterPrint?: () => void;
  width?: string;
  layout?: FrameLayout;
  paperSize?: PaperSize;
}

/**
 * A hidden frame that prints its page through the system print dialog. The frame runs no
 * scripts; the page is printed from outside it.
 */
export function ThermalPrintFrame({
  html,
  trigger,
  onAfterPrint,
  width = "80mm",
  layout = "thermal",
  paperSize = "A4",
}: ThermalPrintFrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const printed = useRef(false);
  const after = useRef(onAfterPrint);
  after.current = onAfterPrint;
  const doc = useMemo(() => buildPrintFrameDocument(html, { width, layout, paperSize }), [html, width, layout, paperSize]);

  useEffect(() => {
    if (!trigger) {
      printed.current = false;
      return;
    }
    if (printed.current) return;
    const timer = setTimeout(() => {
      try {
        const win = frame.current?.contentWindow;
        if (!win) throw new Error("print frame not ready");
        win.focus();
        win.print();
        printed.current = true;
        after.current?.();
      } catch (err) {
        // Left armed: the next change of the page tries again.
        console.warn("[Print] Could not open the print dialog:", err);
      }
    }, PRINT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [trigger, doc]);

  const frameWidth = layout === "document" ? `${documentMillimetres(paperSize)}mm` : `${rollMillimetres(width)}mm`;
  return (
    <iframe
      ref={frame}
      title="thermal-print"
      sandbox="allow-same-origin allow-modals"
      srcDoc={doc}
      aria-hidden="true"
      style={{
        position: "fixed",
        top: -9999,
        left: -9999,
        width: frameWidth,
        height: 1,
        opacity: 0.01,
        pointerEvents: "none",
        border: 0,
      }}
    />
  );
}
