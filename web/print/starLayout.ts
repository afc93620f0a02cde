/** The last placement of a receipt image on the paper of this computer's Star printer. */
import { canvasToPngBase64, decodePngBase64, whiteCanvas } from "./canvasPng";
import { getDeviceReceiptPrintPrefsSync } from "./devicePrintPrefs";
import { RECEIPT_WIDTH_DOTS, type PaperWidth } from "./receiptTypes";

/** Star heads print a little right of the image's left edge; these offsets put ink at the margin. */
const STAR_BASE_OFFSET: Record<PaperWidth, number> = { "58mm": -16, "80mm": -17 };

export async function layoutStarReceiptPngBase64(pngBase64: string): Promise<string> {
  const img = await decodePngBase64(pngBase64);
  const paper: PaperWidth = img.naturalWidth <= 420 ? "58mm" : "80mm";
  const x = STAR_BASE_OFFSET[paper] + getDeviceReceiptPrintPrefsSync().horizontal_shift_dots;
  const { canvas, ctx } = whiteCanvas(RECEIPT_WIDTH_DOTS[paper], img.naturalHeight);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(img, x, 0);
  const out = canvasToPngBase64(canvas);
  if (!out) throw new Error("Failed to encode aligned receipt");
  return out;
}
