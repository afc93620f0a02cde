// Printing drawn QR codes: on the receipt printer as rasters no wider than the roll, or on paper through a
// print window of our own page.
import { loadImage, whiteCanvas } from "../print/canvasPng";
import { printImageOnReceiptPrinter } from "../print/receiptPrinting";
import { printerCaption, qrEscPos, toRaster } from "./qrRules";

/** The widest picture an 80 mm roll takes, in dots. */
const ROLL_DOTS = 576;

const CAPTION_PX = 24;
const GAP_PX = 48;
// Clear of the code's quiet zone, so that a long caption is not read as part of it.
const CAPTION_GAP_PX = 24;

/**
 * The receipt-printer job of drawn codes: for ESC/POS each as a raster no wider than the roll with its
 * caption, one after another; for a Star printer, which takes one picture, every code stacked with its
 * caption under it.
 */
export async function qrReceiptJob(
  codes: readonly { text: string; dataUrl: string }[],
): Promise<{ escPos: Uint8Array; pngBase64: string }> {
  const parts: Uint8Array[] = [];
  const drawn: { canvas: HTMLCanvasElement; caption: string }[] = [];
  for (const code of codes) {
    const img = await loadImage(code.dataUrl);
    const width = Math.min(img.naturalWidth, ROLL_DOTS);
    const height = Math.round((img.naturalHeight * width) / img.naturalWidth);
    const { canvas, ctx } = whiteCanvas(width, height);
    ctx.drawImage(img, 0, 0, width, height);
    parts.push(qrEscPos(toRaster(ctx.getImageData(0, 0, width, height)), code.text));
    drawn.push({ canvas, caption: printerCaption(code.text) });
  }
  const escPos = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    escPos.set(p, at);
    at += p.length;
  }
  return { escPos, pngBase64: stackedPng(drawn) };
}

/** The codes one under another, centred, each with its caption; "" for none. */
function stackedPng(drawn: readonly { canvas: HTMLCanvasElement; caption: string }[]): string {
  if (drawn.length === 0) return "";
  const width = Math.max(...drawn.map((d) => d.canvas.width));
  const block = (d: (typeof drawn)[number]) => d.canvas.height + (d.caption ? CAPTION_GAP_PX + CAPTION_PX : 0);
  const height = drawn.reduce((n, d) => n + block(d), 0) + GAP_PX * (drawn.length - 1);
  const { canvas: sheet, ctx } = whiteCanvas(width, height);
  ctx.fillStyle = "#000000";
  ctx.font = `${CAPTION_PX - 4}px Arial, Helvetica, sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "top";
  let y = 0;
  for (const d of drawn) {
    ctx.drawImage(d.canvas, Math.round((width - d.canvas.width) / 2), y);
    if (d.caption) ctx.fillText(d.caption, width / 2, y + d.canvas.height + CAPTION_GAP_PX, width);
    y += block(d) + GAP_PX;
  }
  return sheet.toDataURL("image/png").split(",")[1];
}

export async function printOnReceiptPrinter(codes: readonly { text: string; dataUrl: string }[]) {
  try {
    const result = await printImageOnReceiptPrinter(await qrReceiptJob(codes));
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
