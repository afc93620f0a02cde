// Printing drawn QR codes: on the receipt printer as rasters no wider than the roll, or on paper through a
// print window of our own page.
import { loadImage } from "../print/canvasPng";
import { printImageOnReceiptPrinter } from "../print/receiptPrinting";
import { qrEscPos, toRaster } from "./qrRules";

/** The widest picture an 80 mm roll takes, in dots. */
const ROLL_DOTS = 576;

/** The receipt-printer job of drawn codes: each as a raster no wider than the roll, one after another. */
async function receiptJob(codes: readonly { text: string; dataUrl: string }[]): Promise<{ escPos: Uint8Array; pngBase64: string }> {
  const parts: Uint8Array[] = [];
  let png = "";
  for (const code of codes) {
    const img = await loadImage(code.dataUrl);
    const width = Math.min(img.naturalWidth, ROLL_DOTS);
    const height = Math.round((img.naturalHeight * width) / img.naturalWidth);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d")!;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0, width, height);
    parts.push(qrEscPos(toRaster(ctx.getImageData(0, 0, width, height)), code.text));
    png ||= canvas.toDataURL("image/png").split(",")[1];
  }
  const escPos = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    escPos.set(p, at);
    at += p.length;
  }
  return { escPos, pngBase64: png };
}

export async function printOnReceiptPrinter(codes: readonly { text: string; dataUrl: string }[]) {
  try {
    const result = await printImageOnReceiptPrinter(await receiptJob(codes));
    if (!result.success) window.alert(result.error ?? "Print failed");
  } catch (error) {
    window.alert(`Print failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}

/** A print window of our own page; it prints once its images are in. */
export function printWindow(html: string, size: number, delay: number) {
  const w = window.open("", "_blank", `width=${size},height=${size}`);
  if (!w) {
    window.alert("Pop-up blocked");
    return;
  }
  w.document.open();
  w.document.write(html);
  w.document.close();
  window.setTimeout(() => {
    w.focus();
    w.print();
  }, delay);
}
