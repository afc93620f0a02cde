/** The test label of Settings → Hardware, drawn on a canvas at the label's size and made 1-bit. */
import { drawBarcodeCanvas } from "./barcodeImage";
import { createSurface, context2d, whiteSurface } from "./canvasPng";
import { bitmapFromRgba, type LabelBitmap } from "./labelFrames";

export interface TestLabelContent {
  productName: string;
  sku: string;
  price: string;
  barcodeData: string;
}

/** Draws the test label at the label's size: name, SKU, a CODE128 barcode with its text, and the price. */
export function drawTestLabel(c: TestLabelContent, widthDots: number, heightDots: number): LabelBitmap {
  const { canvas, ctx } = whiteSurface(widthDots, heightDots);
  ctx.fillStyle = "#000";
  ctx.textAlign = "center";
  ctx.textBaseline = "top";
  const unit = Math.max(18, Math.round(widthDots / 16));
  let y = Math.round(unit * 0.6);
  const line = (text: string, size: number, bold = false) => {
    ctx.font = `${bold ? "bold " : ""}${size}px sans-serif`;
    ctx.fillText(text, widthDots / 2, y, widthDots - 16);
    y += Math.round(size * 1.25);
  };
  line(c.productName, Math.round(unit * 1.3), true);
  line(`SKU: ${c.sku}`, unit);
  const bars = createSurface(1, 1);
  if (drawBarcodeCanvas(bars, c.barcodeData, 3, Math.round(unit * 3), 0)) {
    const w = Math.min(bars.width, widthDots - 16);
    ctx.drawImage(bars as CanvasImageSource, Math.round((widthDots - w) / 2), y, w, bars.height);
    y += bars.height + 6;
  }
  line(c.barcodeData, unit);
  line(c.price, Math.round(unit * 1.6), true);
  const pixels = context2d(canvas).getImageData(0, 0, widthDots, heightDots).data;
  return bitmapFromRgba(pixels, widthDots, heightDots);
}
