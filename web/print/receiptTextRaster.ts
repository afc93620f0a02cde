/** The image renderer's last resort: the plain text lines of the receipt drawn in one font. */
import { binarizeReceiptCanvas, canvasToPngBase64, context2d, createCanvas, whiteCanvas } from "./canvasPng";
import { CANVAS_FONT } from "./receiptCanvas";
import { columnsFor } from "./receiptLayout";
import { buildReceiptTextLines } from "./receiptPlainText";
import { paperOf, type ReceiptData } from "./receiptTypes";

export async function renderReceiptTextToPng(data: ReceiptData, dots: number): Promise<string> {
  const lines = buildReceiptTextLines(data);
  const cols = columnsFor(paperOf(data.width));
  const c = data.config ?? {};
  const left = c.paddingLeft ?? 0;
  const right = c.paddingRight ?? 0;
  const top = c.paddingTop ?? 4;
  const bottom = c.paddingBottom ?? 4;
  const probe = context2d(createCanvas(1, 1));
  let size = 10;
  for (let s = 24; s >= 8; s -= 1) {
    probe.font = `bold ${s}px ${CANVAS_FONT}`;
    if (probe.measureText("M".repeat(cols)).width <= dots - left - right) {
      size = s;
      break;
    }
  }
  const lh = Math.ceil(1.22 * size);
  const { canvas, ctx } = whiteCanvas(dots, Math.max(80, top + bottom + lines.length * lh + 16));
  ctx.font = `bold ${size}px ${CANVAS_FONT}`;
  ctx.fillStyle = "#000000";
  ctx.textBaseline = "top";
  lines.forEach((l, i) => ctx.fillText(l.slice(0, cols), left, top + i * lh));
  binarizeReceiptCanvas(canvas);
  const png = canvasToPngBase64(canvas);
  if (!png) throw new Error("Failed to encode receipt image");
  return png;
}
