/** CODE128 barcodes drawn with the application's own barcode library. */
import JsBarcode from "jsbarcode";
import type { Surface } from "./canvasPng";

/** The printable form of a document number: no white space or hyphens, upper case. */
export function barcodeValue(value: string): string {
  return value.replace(/[\s-]+/g, "").toUpperCase();
}

export function barcodeModuleWidth(pageWidth: number, code: string): number {
  const w = (0.92 * pageWidth) / (11 * Math.max(code.length, 8) + 24);
  return Math.max(1, Math.min(2.4, w));
}

/**
 * The module width of a printed image, in whole dots: a fractional width, scaled with smoothing
 * off, prints bars of uneven width that scanners misread.
 */
export function barcodeModuleDots(pageWidth: number, code: string): number {
  return Math.max(1, Math.floor(barcodeModuleWidth(pageWidth, code)));
}

function draw(target: Surface | SVGSVGElement, code: string, moduleWidth: number, height: number, margin: number): boolean {
  try {
    JsBarcode(target, code, {
      format: "CODE128",
      width: moduleWidth,
      height,
      displayValue: false,
      margin,
      background: "#ffffff",
      lineColor: "#000000",
    });
    return true;
  } catch {
    return false;
  }
}

/** Draws onto a canvas; false when the value cannot be encoded. */
export function drawBarcodeCanvas(canvas: Surface, code: string, moduleWidth: number, height: number, margin: number): boolean {
  return draw(canvas, code, moduleWidth, height, margin) && canvas.width > 0 && canvas.height > 0;
}

/** Fills an SVG placeholder; false when the value cannot be encoded. */
export function drawBarcodeSvg(svg: SVGSVGElement, code: string, moduleWidth: number, height: number, margin: number): boolean {
  return draw(svg, code, moduleWidth, height, margin);
}
