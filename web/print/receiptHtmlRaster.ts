/**
 * The image renderer's first fallback: the receipt's HTML page laid out in an off-screen frame and
 * drawn onto a canvas by the HTML-to-canvas renderer. Needs the page's DOM.
 */
import html2canvas from "html2canvas";
import { barcodeModuleDots, drawBarcodeCanvas } from "./barcodeImage";
import { waitForImages } from "./printFrameDocument";
import { binarizeReceiptCanvas, canvasToPngBase64, context2d, createCanvas, whiteCanvas } from "./canvasPng";

const FALLBACK_STYLE = (dots: number) => `<style>
html, body { width: ${dots}px !important; margin: 0 !important; }
body { padding-top: 0 !important; padding-bottom: 8px !important; box-sizing: border-box; }
body > *:first-child { margin-top: 0 !important; }
.rc-block { margin-bottom: 0 !important; }
.rc-rule-solid { border-top: 2px solid #000 !important; }
.rc-rule-dashed { display: none !important; }
svg.rc-barcode { display: block; margin: 0 auto; max-width: ${dots}px; }
.rc-qr { margin: 4px 0 !important; }
</style>`;

function trimAndFrame(source: HTMLCanvasElement, width: number, top: number, below: number): HTMLCanvasElement {
  const ctx = context2d(source);
  const { data } = ctx.getImageData(0, 0, source.width, source.height);
  const blank = (row: number) => {
    for (let x = 0; x < source.width; x += 1) {
      const i = (row * source.width + x) * 4;
      if (data[i] < 248 || data[i + 1] < 248 || data[i + 2] < 248) return false;
    }
    return true;
  };
  let first = 0;
  let last = source.height - 1;
  while (first < last && blank(first)) first += 1;
  while (last > first && blank(last)) last -= 1;
  const rows = last - first + 1;
  const out = whiteCanvas(width, rows + top + below);
  out.ctx.drawImage(source, 0, first, width, rows, 0, top, width, rows);
  return out.canvas;
}

export async function renderReceiptHtmlToPng(html: string, dots: number): Promise<string> {
  const styled = html.includes("</head>") ? html.replace("</head>", `${FALLBACK_STYLE(dots)}</head>`) : `${FALLBACK_STYLE(dots)}${html}`;
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-same-origin");
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = `position:fixed;left:-9999px;top:0;width:${dots}px;height:1px;opacity:0;border:0;`;
  document.body.appendChild(frame);
  try {
    const doc = frame.contentDocument;
    if (!doc) throw new Error("Could not create render iframe");
    await new Promise<void>((resolve) => {
      const t = setTimeout(resolve, 400);
      frame.addEventListener("load", () => (clearTimeout(t), resolve()), { once: true });
      doc.open();
      doc.write(styled);
      doc.close();
    });
    const body = doc.body;
    if (!body) throw new Error("Receipt render body missing");
    // Every barcode is redrawn in whole dots, as on the canvas, so that the 1-bit image scans.
    for (const svg of Array.from(doc.querySelectorAll<SVGSVGElement>("svg.rc-barcode"))) {
      const code = svg.getAttribute("data-code") ?? "";
      const h = Number(svg.getAttribute("data-height")) || 56;
      const bar = createCanvas(1, 1);
      if (!drawBarcodeCanvas(bar, code, barcodeModuleDots(dots, code), h, 8)) continue;
      const img = doc.createElement("img");
      img.src = bar.toDataURL("image/png");
      img.style.cssText = `display:block;margin:0 auto;width:${Math.min(bar.width, dots)}px;height:${h}px;image-rendering:pixelated`;
      svg.replaceWith(img);
    }
    await waitForImages(doc);
    await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    const height = Math.max(body.scrollHeight, body.offsetHeight, body.clientHeight, 1);
    frame.style.height = `${height}px`;
    let canvas = await html2canvas(body, {
      width: dots,
      height,
      windowWidth: dots,
      scale: 1,
      backgroundColor: "#ffffff",
      useCORS: true,
      logging: false,
    });
    if (canvas.width !== dots) {
      const h = Math.max(1, Math.round((canvas.height * dots) / canvas.width));
      const scaled = whiteCanvas(dots, h);
      scaled.ctx.imageSmoothingEnabled = false;
      scaled.ctx.drawImage(canvas, 0, 0, dots, h);
      canvas = scaled.canvas;
    }
    const framed = trimAndFrame(canvas, dots, 14, 56);
    binarizeReceiptCanvas(framed);
    const png = canvasToPngBase64(framed);
    if (png.length < 100) throw new Error("Template render produced empty image");
    return png;
  } finally {
    frame.remove();
  }
}
