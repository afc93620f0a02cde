/**
 * The page styles that fit a receipt or ticket page to a 58 or 80 mm roll or an A4 or Letter sheet,
 * for printing and for the on-screen preview.
 */
import { buildPrintFrameDocument, documentMillimetres, type PaperSize } from "./printFrameDocument";

type PaperWidth = "58mm" | "80mm";

const normalizePaperWidth = (width: unknown): PaperWidth => (width === "58mm" ? "58mm" : "80mm");
export const thermalDots = (width: unknown) => (normalizePaperWidth(width) === "58mm" ? 384 : 576);
export const documentPixels = (paper: PaperSize) => Math.round((96 * documentMillimetres(paper)) / 25.4);

const thermalFitStyle = (html: string, width: unknown) =>
  buildPrintFrameDocument(html, { width: normalizePaperWidth(width), layout: "thermal" });

export const documentFitStyle = (html: string, paper: PaperSize) => buildPrintFrameDocument(html, { layout: "document", paperSize: paper });

/** The preview's own style: the page exactly as wide as the roll in dots, nothing wider. */
function thermalPreviewStyle(width: unknown): string {
  const px = thermalDots(width);
  return `<style id="thermal-preview-fit">html, body { width: ${px}px !important; min-width: ${px}px; max-width: ${px}px; margin: 0 !important; box-sizing: border-box; overflow: hidden; } body * { max-width: 100%; } table { max-width: 100%; }</style>`;
}

/** The page the preview frame shows for a layout. */
export function previewPage(html: string, layout: "thermal" | "document", width: unknown, paper: PaperSize): string {
  if (layout === "document") return documentFitStyle(html, paper);
  const page = thermalFitStyle(html, width);
  const at = page.search(/<\/head>/i);
  return at >= 0 ? page.slice(0, at) + thermalPreviewStyle(width) + page.slice(at) : page;
}
