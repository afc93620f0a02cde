// Printing from the label dialog: to the label printer (remembering the size and direction when asked),
// as a sheet through the system print dialog, or the word that a wireless printer is not connected.
import { useRef, useState } from "react";
import { errorText } from "../bridge/bridgeTypes";
import { beginAppBusy, endAppBusy, extendAppBusy } from "../shared/appBusy";
import { LabelBatchError, printLabel } from "../print/labelPrinter";
import {
  getStoredLabelProfile,
  setLabelPrintOrientation,
  setPreferredLabelSize,
  storeLabelProfile,
  type Dp30pLabelSize,
} from "../print/labelSizes";
import type { LabelRasterContent } from "../print/labelTemplates";
import { labelSku, stockLabelSheetHtml, type LabelChoices, type LabelItem } from "./barcodeLabels";

export type Method = "escpos" | "browser" | "zpl" | "bluetooth" | "niimbot";
type Shown = Pick<LabelChoices, "productName" | "price" | "sku" | "barcodeText">;
const NO_LABEL_PRINTER = "Label printer is not connected. Connect it in Settings → Hardware → Label Printer.";

export const plural = (n: number) => (n === 1 ? "" : "s");

interface LabelPrintJob {
  method: Method;
  remember: boolean;
  size: Dp30pLabelSize;
  orientation: "portrait" | "landscape";
  item: LabelItem;
  shopId: string;
  data: string;
  format: string;
  quantity: number;
  show: Shown;
  content: LabelRasterContent;
  shape: Parameters<typeof stockLabelSheetHtml>[0];
}

/** "37 of 100 labels" — or "100 labels" when all of them. */
const countOf = (printed: number, copies: number) =>
  printed === copies ? `${copies} label${plural(copies)}` : `${printed} of ${copies} label${plural(copies)}`;

export function useLabelPrint() {
  const [working, setWorking] = useState(false);
  const [progress, setProgress] = useState<{ printed: number; copies: number } | null>(null);
  const [message, setMessage] = useState<{ text: string; tone: "info" | "error" } | null>(null);
  const cancel = useRef<AbortController | null>(null);

  const print = async (job: LabelPrintJob) => {
    const { method, size, show, quantity } = job;
    if (cancel.current) return; // a batch is still going: one at a time
    setMessage(null);
    setWorking(true);
    const control = new AbortController();
    cancel.current = control;
    beginAppBusy();
    try {
      if (method === "escpos") {
        if (job.remember) {
          setPreferredLabelSize({ key: size.key, widthMm: size.widthMm, heightMm: size.heightMm, autoHeight: false });
          setLabelPrintOrientation(job.orientation);
        }
        const stored = getStoredLabelProfile();
        storeLabelProfile({
          id: `dp30p-${size.key}`,
          name: stored?.name || `Label ${size.label}`,
          language: "escpos",
          widthMm: size.widthMm,
          heightMm: size.heightMm,
          dpi: stored?.dpi || 300,
          baudRate: stored?.baudRate || 9600,
        });
        setProgress({ printed: 0, copies: quantity });
        let result;
        try {
          result = await printLabel(
            {
              barcodeData: job.data,
              productName: show.productName ? job.shape.name : undefined,
              price: show.price ? job.shape.price : undefined,
              sku: show.sku ? labelSku(job.item) : undefined,
              showText: show.barcodeText,
              copies: quantity,
              shopId: job.shopId,
              templateContent: { ...job.content, barcodeFormat: job.format },
            },
            {
              signal: control.signal,
              onProgress: (printed, copies) => {
                extendAppBusy();
                setProgress({ printed, copies });
              },
            },
          );
        } catch (err) {
          const text = errorText(err) || NO_LABEL_PRINTER;
          if (err instanceof LabelBatchError && err.printed > 0)
            throw new Error(`${text} ${countOf(err.printed, err.copies)} printed.`, { cause: err });
          throw new Error(text, { cause: err });
        }
        setMessage(
          result.cancelled
            ? { text: `Printing cancelled: ${countOf(result.printed, result.copies)} printed.`, tone: "info" }
            : { text: `${countOf(result.printed, result.copies)} sent to the label printer.`, tone: "info" },
        );
      } else if (method === "browser") {
        printSheet(stockLabelSheetHtml(job.shape, show, quantity));
      } else if (method === "bluetooth") {
        throw new Error(
          getStoredLabelProfile()
            ? "Printer not connected. Please reconnect in Settings > Hardware."
            : "No Bluetooth label printer configured. Connect one in Settings > Hardware first.",
        );
      } else if (method === "niimbot") {
        throw new Error("Niimbot not connected. Please connect it in Settings > Hardware first.");
      }
    } catch (err) {
      setMessage({ text: errorText(err) || "Print failed.", tone: "error" });
    } finally {
      endAppBusy();
      cancel.current = null;
      setProgress(null);
      setWorking(false);
    }
  };
  /** Stops the batch after the label being sent. */
  const cancelBatch = () => cancel.current?.abort();
  return { print, working, progress, message, cancelBatch };
}

/** The sheet goes to the system print dialog through a hidden frame that runs no scripts. */
function printSheet(html: string): void {
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-same-origin allow-modals");
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = "position:fixed;left:-10000px;top:0;width:210mm;height:297mm;border:0;opacity:0;";
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    throw new Error("Could not open the print dialog.");
  }
  doc.open();
  doc.write(html);
  doc.close();
  setTimeout(() => {
    try {
      frame.contentWindow?.focus();
      frame.contentWindow?.print();
    } finally {
      setTimeout(() => frame.remove(), 1500);
    }
  }, 400);
}
