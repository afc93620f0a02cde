/**
 * A receipt or ticket page as a PDF: cleaned of scripts and handlers, laid out in a hidden frame,
 * drawn to a canvas at twice its size, and placed on portrait A4 or Letter pages. A page taller than a sheet is
 * cut into slices of the printable height, so nothing repeats or goes missing at a page break.
 */
import DOMPurify from "dompurify";
import html2canvas from "html2canvas";
import { withTimeout } from "../shared/withTimeout";
import { jsPDF } from "jspdf";
import { waitForImages, type PaperSize } from "./printFrameDocument";
import { documentFitStyle, documentPixels } from "./printPreviewStyles";
import { fail, ok, type Result } from "../shared/result";

const MARGIN_MM = 10;
const SHEET_MM: Record<PaperSize, [number, number]> = { A4: [210, 297], Letter: [215.9, 279.4] };

/** The page without scripts, event handlers or script addresses; its styles and pictures kept. */
function cleanPage(html: string): string {
  const clean = DOMPurify.sanitize(html, { WHOLE_DOCUMENT: true, ADD_TAGS: ["style", "head", "meta"], FORCE_BODY: false });
  return `<!DOCTYPE html>${clean}`;
}

/** One line of the page's words, where it stands in the page (CSS pixels). */
interface TextLine {
  text: string;
  x: number;
  y: number;
  height: number;
}

interface CapturedPage {
  canvas: HTMLCanvasElement;
  /** The page's words, laid under the picture where each line is drawn, so that the PDF can be searched and copied from. */
  lines: TextLine[];
}

/** The words of the page gathered into lines by where the browser laid them out. */
function textLines(doc: Document, body: HTMLElement): TextLine[] {
  const words: TextLine[] = [];
  const range = doc.createRange();
  const walker = doc.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent ?? "";
    for (const m of text.matchAll(/\S+/g)) {
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const r = range.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) words.push({ text: m[0], x: r.left, y: r.top, height: r.height });
    }
  }
  const lines = new Map<number, TextLine[]>();
  for (const w of words) {
    const key = Math.round(w.y / 2);
    lines.set(key, [...(lines.get(key) ?? []), w]);
  }
  return [...lines.values()].map((ws) => {
    ws.sort((a, b) => a.x - b.x);
    return {
      text: ws.map((w) => w.text).join(" "),
      x: ws[0].x,
      y: Math.min(...ws.map((w) => w.y)),
      height: Math.max(...ws.map((w) => w.height)),
    };
  });
}

/** The page drawn on a canvas at scale 2, white behind. */
async function capturePage(html: string, paper: PaperSize): Promise<CapturedPage> {
  const width = documentPixels(paper);
  const frame = document.createElement("iframe");
  // The renderer copies the page into a frame of its own and waits for it to load, which a frame
  // without scripts never reports; the page itself carries none (removed above).
  frame.setAttribute("sandbox", "allow-same-origin allow-scripts");
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${width}px;height:200px;opacity:0;border:0;pointer-events:none`;
  document.body.appendChild(frame);
  try {
    const doc = frame.contentDocument;
    if (!doc) throw new Error("Could not create print frame");
    await new Promise<void>((resolve) => {
      const t = setTimeout(resolve, 600);
      frame.addEventListener("load", () => (clearTimeout(t), resolve()), { once: true });
      doc.open();
      doc.write(cleanPage(documentFitStyle(html, paper)));
      doc.close();
    });
    const body = doc.body;
    if (!body) throw new Error("Print content not ready");
    await waitForImages(doc);
    await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    const height = Math.max(200, body.scrollHeight, body.offsetHeight);
    frame.style.height = `${height}px`;
    const canvas = await html2canvas(body, {
      width,
      height,
      windowWidth: width,
      scale: 2,
      backgroundColor: "#ffffff",
      logging: false,
      useCORS: true,
    });
    if (!canvas.width || !canvas.height) throw new Error("Could not capture ticket preview");
    return { canvas, lines: textLines(doc, body) };
  } finally {
    frame.remove();
  }
}

/** Cuts the canvas into slices that each fill one sheet's printable height. */
function pdfPageSlices(canvasWidth: number, canvasHeight: number, paper: PaperSize): { y: number; h: number }[] {
  const [pageW, pageH] = SHEET_MM[paper];
  const printableW = pageW - 2 * MARGIN_MM;
  const printableH = pageH - 2 * MARGIN_MM;
  const slice = Math.max(1, Math.floor((printableH / printableW) * canvasWidth));
  const out: { y: number; h: number }[] = [];
  for (let y = 0; y < canvasHeight; y += slice) out.push({ y, h: Math.min(slice, canvasHeight - y) });
  return out.length ? out : [{ y: 0, h: canvasHeight }];
}

// The PDF's standard fonts write Latin text only: other characters stay in the picture but are left
// out of the searchable words.
const latinOnly = (text: string) => text.replace(/[^\x20-\x7e£€]/g, " ").trim();

function canvasToPdf({ canvas, lines }: CapturedPage, paper: PaperSize): jsPDF {
  const [pageW] = SHEET_MM[paper];
  const pdf = new jsPDF({ orientation: "portrait", unit: "mm", format: paper === "Letter" ? "letter" : "a4" });
  const printableW = pageW - 2 * MARGIN_MM;
  const mmPerPx = printableW / canvas.width;
  const slices = pdfPageSlices(canvas.width, canvas.height, paper);
  slices.forEach((s, i) => {
    const part = document.createElement("canvas");
    part.width = canvas.width;
    part.height = s.h;
    const ctx = part.getContext("2d");
    if (!ctx) throw new Error("Could not capture ticket preview");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, part.width, part.height);
    ctx.drawImage(canvas, 0, s.y, canvas.width, s.h, 0, 0, canvas.width, s.h);
    if (i > 0) pdf.addPage();
    pdf.addImage(part.toDataURL("image/jpeg", 0.92), "JPEG", MARGIN_MM, MARGIN_MM, printableW, s.h * mmPerPx);
  });
  // Each line on the sheet where its picture is, at its height (the canvas is drawn at twice the page's pixels).
  for (const line of lines) {
    const text = latinOnly(line.text);
    const top = 2 * line.y;
    const page = slices.findIndex((s) => top >= s.y && top < s.y + s.h);
    if (!text || page < 0) continue;
    const sizeMm = Math.max(1, 2 * line.height * mmPerPx * 0.8);
    pdf.setPage(page + 1);
    pdf.setFontSize((sizeMm * 72) / 25.4);
    pdf.text(text, MARGIN_MM + 2 * line.x * mmPerPx, MARGIN_MM + (top - slices[page].y) * mmPerPx, {
      baseline: "top",
      renderingMode: "invisible",
    });
  }
  return pdf;
}

/** The page as a PDF, base64 without a data prefix. */
const CAPTURE_TIMEOUT_MS = 30_000;
const capture = (html: string, paper: PaperSize) => withTimeout(capturePage(html, paper), CAPTURE_TIMEOUT_MS, "Could not prepare PDF");

export async function htmlToPdfBase64(html: string, paper: PaperSize = "A4"): Promise<string> {
  const pdf = canvasToPdf(await capture(html, paper), paper);
  const uri = pdf.output("datauristring");
  return uri.slice(uri.indexOf(",") + 1);
}

/** Shares the page as a PDF where the platform can, else downloads it. */
export async function sharePrintPdf(html: string, filename: string, paper: PaperSize = "A4"): Promise<Result> {
  let blob: Blob;
  try {
    blob = canvasToPdf(await capture(html, paper), paper).output("blob");
  } catch (err) {
    return fail(err instanceof Error && err.message ? err.message : "Could not prepare PDF");
  }
  const name = /\.pdf$/i.test(filename) ? filename : `${filename}.pdf`;
  const file = new File([blob], name, { type: "application/pdf" });
  const nav = navigator as Navigator & { canShare?: (d: unknown) => boolean };
  if (nav.share && nav.canShare?.({ files: [file] })) {
    try {
      await nav.share({ files: [file], title: "Print repair ticket" });
    } catch (err) {
      if ((err as { name?: string })?.name !== "AbortError") return fail("Share failed");
    }
    return ok();
  }
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
  return ok();
}
