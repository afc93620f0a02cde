/** The page that the hidden print frame shows: the given HTML with a fit-to-paper style. */

export type FrameLayout = "thermal" | "document";
export type PaperSize = "A4" | "Letter";

export interface PrintFrameGeometry {
  width?: string;
  layout?: FrameLayout;
  paperSize?: PaperSize;
}

export function rollMillimetres(width: string | undefined): 58 | 80 {
  return width === "58mm" ? 58 : 80;
}

export function documentMillimetres(paperSize: PaperSize | undefined): 180 | 190 {
  return paperSize === "Letter" ? 190 : 180;
}

function fitStyle({ width, layout = "thermal", paperSize = "A4" }: PrintFrameGeometry): string {
  if (layout === "document") {
    const mm = documentMillimetres(paperSize);
    const size = paperSize === "Letter" ? "Letter" : "A4";
    return `<style id="document-print-fit">
@media print { @page { size: ${size}; margin: 12mm; } html, body { width: ${mm}mm; margin: 0 auto; padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
@media screen { html, body { width: ${mm}mm; margin: 0 auto; } }
</style>`;
  }
  const mm = rollMillimetres(width);
  return `<style id="thermal-print-fit">
@media print { @page { size: ${mm}mm auto; margin: 0; } html, body { width: ${mm}mm; margin: 0 auto; padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; } body * { max-width: ${mm}mm; } }
@media screen { html, body { width: ${mm}mm; margin: 0; } }
</style>`;
}

export function buildPrintFrameDocument(html: string, geometry: PrintFrameGeometry = {}): string {
  const whole = /^\s*<!doctype html/i.test(html) || /<html[\s>]/i.test(html);
  const page = whole ? html : `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${html}</body></html>`;
  const style = fitStyle(geometry);
  const head = page.match(/<head(\s[^>]*)?>/i);
  if (head && head.index !== undefined) {
    const at = head.index + head[0].length;
    return page.slice(0, at) + style + page.slice(at);
  }
  const inner = page.match(/<body[^>]*>([\s\S]*)<\/body>/i);
  const body = inner ? inner[1] : page.replace(/^\s*<!doctype html>/i, "").replace(/<\/?html[^>]*>/gi, "");
  return `<!DOCTYPE html><html><head><meta charset="utf-8">${style}</head><body>${body}</body></html>`;
}

/** Waits until every image of a laid-out page has loaded or failed, giving each at most 2 s. */
export function waitForImages(doc: Document): Promise<void> {
  return Promise.all(
    Array.from(doc.images).map(
      (img) =>
        new Promise<void>((resolve) => {
          if (img.complete) return resolve();
          const t = setTimeout(resolve, 2_000);
          const done = () => (clearTimeout(t), resolve());
          img.addEventListener("load", done, { once: true });
          img.addEventListener("error", done, { once: true });
        }),
    ),
  ).then(() => undefined);
}
