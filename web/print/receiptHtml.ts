/**
 * One self-contained HTML page of a receipt or ticket, for the print dialog, previews, e-mail and
 * the image renderer's fallback: the HTML language of the section layout. Every text is escaped;
 * image addresses are limited to data images, web addresses and same-origin paths.
 */
import { barcodeModuleWidth, barcodeValue, drawBarcodeSvg } from "./barcodeImage";
import { layoutTemplateReceipt, type BlockContent, type ItemRow, type RepairItemsTable, type SectionBlock } from "./receiptLayout";
import { templateDataFromReceiptData, templateLayoutFromReceiptData } from "./receiptTemplates";
import {
  RECEIPT_WIDTH_DOTS,
  paperOf,
  thermalScaleForPaper,
  thermalSideNudgePx,
  type PrintLayout,
  type ReceiptData,
  type ReceiptTemplateData,
  type ReceiptTemplateLayout,
  type ReceiptTemplateSection,
} from "./receiptTypes";

export interface BuildReceiptOptions {
  layout?: PrintLayout;
  paperSize?: "A4" | "Letter";
  applyThermalSideNudge?: boolean;
}

export function escapeHtml(text: unknown): string {
  return String(text ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** Only images the page may show: data images, web addresses, same-origin paths. */
function safeImageSrc(src: string | undefined): string | null {
  if (!src) return null;
  const s = src.trim();
  if (/^data:image\/(png|jpeg|jpg|gif|webp|svg\+xml);/i.test(s)) return s;
  if (/^https?:\/\//i.test(s)) return s;
  if (s.startsWith("/") && !s.startsWith("//")) return s;
  return null;
}

const px = (size: number, scale: number) => Math.round(size * scale * 10) / 10;

interface Ctx {
  l: ReceiptTemplateLayout;
  scale: number;
  thermal: boolean;
  pageWidth: number;
}

function textBlock(lines: string[], cls = ""): string {
  if (lines.length === 0) return "";
  return lines.map((t) => `<div class="${cls}">${escapeHtml(t).replace(/\n/g, "<br>")}</div>`).join("");
}

function barcodeBlock(c: Ctx, raw: string, caption: string): string {
  const code = barcodeValue(raw);
  if (!code) return "";
  if (c.l.receiptBarcodeImage === false) {
    return `<div class="rc-code-box" style="font-family:monospace;font-weight:700;font-size:${px(22, c.scale)}px;letter-spacing:${px(3, c.scale)}px;border:${px(2, c.scale)}px solid #000;display:inline-block;padding:2px 6px">${escapeHtml(caption)}</div>`;
  }
  const height = Math.round(52 * c.scale);
  return (
    `<div class="rc-barcode-wrap" style="text-align:center">${barcodeSvg(c, code, height)}</div>` +
    `<div style="font-weight:700;font-size:${px(11, c.scale)}px;margin-top:${14}px;text-align:center">${escapeHtml(caption)}</div>`
  );
}

function barcodeSvg(c: Ctx, code: string, height: number): string {
  const attrs = `class="rc-barcode" data-code="${escapeHtml(code)}" data-height="${height}"`;
  if (typeof document === "undefined") return `<svg ${attrs}></svg>`;
  try {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    if (!drawBarcodeSvg(svg, code, barcodeModuleWidth(c.pageWidth, code), height, 8)) return `<svg ${attrs}></svg>`;
    const target = Math.floor(0.92 * c.pageWidth);
    svg.setAttribute("class", "rc-barcode");
    svg.setAttribute("data-code", code);
    svg.setAttribute("data-height", String(height));
    const vw = Number.parseFloat(svg.getAttribute("width") ?? "0");
    const vh = Number.parseFloat(svg.getAttribute("height") ?? "0");
    if (vw > 0 && vh > 0) svg.setAttribute("viewBox", `0 0 ${vw} ${vh}`);
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("width", String(target));
    svg.setAttribute("style", "display:block;margin:0 auto");
    return new XMLSerializer().serializeToString(svg);
  } catch {
    return `<svg ${attrs}></svg>`;
  }
}

function itemsTable(c: Ctx, items: ItemRow[]): string {
  const rule = c.thermal ? "border-top:2px solid #000" : "border-top:1px dashed #000";
  const wrap = c.thermal || c.l.receiptItemsWrapNames !== false;
  const nameStyle = wrap ? "word-break:break-all;white-space:normal" : "white-space:nowrap";
  const small = `font-size:${px(9, c.scale)}px;font-weight:700`;
  const cols = `<colgroup><col style="width:10%"><col style="width:70%"><col style="width:20%"></colgroup>`;
  const head = `<tr style="font-size:${px(10, c.scale)}px;font-weight:700"><td style="text-align:center">Qty</td><td>Item</td><td style="text-align:right">Total</td></tr>`;
  const rows: string[] = [];
  for (const row of items) {
    if (row.kind === "header") {
      rows.push(`<tr><td colspan="3" style="${rule};text-align:center;font-weight:700">${escapeHtml(row.name)}</td></tr>`);
    } else if (row.kind === "separator") {
      rows.push(`<tr><td colspan="3" style="${rule}"></td></tr>`);
    } else if (row.kind === "subtotal") {
      rows.push(
        `<tr><td colspan="2" style="text-align:right">${escapeHtml(row.name)}</td><td style="text-align:right">${escapeHtml(row.amount)}</td></tr>`,
      );
    } else if (row.kind === "detail") {
      const note = row.note ? `<div style="${small}">${escapeHtml(row.note)}</div>` : "";
      rows.push(
        `<tr style="opacity:0.8"><td></td><td style="${nameStyle}">${escapeHtml(`${row.qty} ${row.name}`)}${note}</td><td style="text-align:right">${escapeHtml(row.amount)}</td></tr>`,
      );
    } else {
      const notes = [row.note, row.taxNote]
        .filter(Boolean)
        .map((n) => `<div style="${small}">${escapeHtml(n)}</div>`)
        .join("");
      const unit = row.unitPrice ? `<div style="${small}">@ ${escapeHtml(row.unitPrice)}</div>` : "";
      rows.push(
        `<tr><td style="text-align:center">${escapeHtml(row.qty)}</td><td style="${nameStyle}">${escapeHtml(row.name)}${notes}${unit}</td><td style="text-align:right">${escapeHtml(row.amount)}</td></tr>`,
      );
      if (c.l.receiptShowItemBarcode && row.barcode) {
        const code = barcodeValue(row.barcode);
        rows.push(
          `<tr><td colspan="3" style="text-align:center">${barcodeSvg(c, code, Math.round(24 * c.scale))}<div style="font-size:${px(8, c.scale)}px">${escapeHtml(row.barcode)}</div></td></tr>`,
        );
      }
    }
  }
  const table = `table style="width:100%;border-collapse:collapse;table-layout:fixed"`;
  if (c.thermal) {
    return `<${table}>${cols}${head}</table><div style="${rule}"></div><${table}>${cols}${rows.join("")}</table>`;
  }
  return `<${table}>${cols}${head}<tr><td colspan="3" style="${rule}"></td></tr>${rows.join("")}</table>`;
}

function repairItemsTable({ order, showHeaders, rows }: RepairItemsTable): string {
  const width = { qty: "12%", item: "66%", price: "22%" };
  const heading = { qty: "Qty", item: "Item", price: "Price" };
  const align = (col: string) => (col === "price" ? "right" : "left");
  const cols = `<colgroup>${order.map((o) => `<col style="width:${width[o]}">`).join("")}</colgroup>`;
  const head = showHeaders
    ? `<tr style="opacity:0.7">${order.map((o) => `<td style="text-align:${align(o)}">${heading[o]}</td>`).join("")}</tr>`
    : "";
  const body = rows
    .map(
      (row) =>
        `<tr>${order.map((o) => `<td style="text-align:${align(o)};word-break:break-word">${escapeHtml(row[o])}</td>`).join("")}</tr>`,
    )
    .join("");
  return `<table style="width:100%;border-collapse:collapse;table-layout:fixed;font:inherit">${cols}${head}${body}</table>`;
}

function blockBody(content: BlockContent, c: Ctx): string {
  switch (content.kind) {
    case "logo": {
      const src = safeImageSrc(content.src);
      return src
        ? `<div style="text-align:center"><img src="${escapeHtml(src)}" alt="" style="max-height:${px(60, c.scale)}px;max-width:80%"></div>`
        : "";
    }
    case "text":
      return textBlock(content.lines);
    case "rule":
      return c.thermal
        ? `<div class="rc-rule-solid" style="border-top:2px solid #000;margin:2px 0"></div>`
        : `<div class="rc-rule-dashed" style="border-top:1px dashed #000;margin:4px 0"></div>`;
    case "spacer":
      return `<div style="height:${c.thermal ? 4 : 8}px"></div>`;
    case "barcode":
      if (c.l.receiptBarcodeImage === false && content.imageOff === "text") return textBlock([content.caption]);
      return barcodeBlock(c, content.value, content.caption);
    case "items":
      return itemsTable(c, content.rows);
    case "totals":
      return content.rows
        .map(
          (t) =>
            `<div style="display:flex;justify-content:space-between;font-weight:${t.strong ? 700 : 400}"><span>${escapeHtml(t.label)}</span><span>${escapeHtml(t.value)}</span></div>`,
        )
        .join("");
    case "qr": {
      const message = textBlock(content.message ? [content.message] : []);
      if (content.link) {
        const href = /^https?:\/\//i.test(content.link) ? content.link : null;
        return message + (href ? `<div><a href="${escapeHtml(href)}">${escapeHtml(content.link)}</a></div>` : textBlock([content.link]));
      }
      const src = safeImageSrc(content.image);
      if (!src) return "";
      const size = px(120, c.scale);
      return `${message}<div class="rc-qr" style="text-align:center;margin:4px 0"><img src="${escapeHtml(src)}" alt="" style="width:${size}px;height:${size}px;image-rendering:pixelated"></div>`;
    }
    case "promo": {
      const p = content.promo;
      let out = textBlock(p.message ? [p.message] : []);
      if (p.barcodeData) {
        const code = barcodeValue(p.barcodeData);
        out += `<div style="text-align:center">${barcodeSvg(c, code, Math.round(40 * c.scale))}</div>${textBlock([p.code ?? p.barcodeData])}`;
      } else if (p.code) out += textBlock([`Code: ${p.code}`]);
      const src = safeImageSrc(p.qrCodeDataUrl);
      if (src) {
        const size = px(100, c.scale);
        out += `<div style="text-align:center"><img src="${escapeHtml(src)}" alt="" style="width:${size}px;height:${size}px"></div>`;
      }
      return out;
    }
    case "issue":
      return `<div>Customer issue:<br>${escapeHtml(content.text).replace(/\n/g, "<br>")}</div>`;
    case "repair_items":
      return repairItemsTable(content.table);
  }
}

function sectionStyle(s: ReceiptTemplateSection, c: Ctx): string {
  const size = px(s.fontSize ?? c.l.fontSizeBody ?? 12, c.scale);
  return `font-size:${size}px;font-weight:${s.bold ? 700 : 400};font-style:${s.italic ? "italic" : "normal"};text-align:${s.align ?? "left"}`;
}

export function buildReceiptFromTemplate(
  data: ReceiptTemplateData,
  layoutIn: ReceiptTemplateLayout,
  options: BuildReceiptOptions = {},
): string {
  const layout = options.layout ?? "thermal";
  const thermal = layout === "thermal";
  const paper = paperOf(data.width);
  const paperSize = options.paperSize === "Letter" ? "Letter" : "A4";
  const docMm = paperSize === "Letter" ? 190 : 180;
  const scale = thermal ? thermalScaleForPaper(paper) : 1;
  const pageWidth = thermal ? RECEIPT_WIDTH_DOTS[paper] : Math.round((96 * docMm) / 25.4);
  const l: ReceiptTemplateLayout = { ...layoutIn, thermalScale: scale, printLayout: layout };
  const composed = layoutTemplateReceipt(data, l, layout);
  l.activeSections = composed.sections;
  const c: Ctx = { l, scale, thermal, pageWidth };
  const gap = thermal ? 1 : 3;
  const blocks: string[] = [];
  const doneRows = new Set<number>();
  const body = (b: SectionBlock) => blockBody(b.content, c);
  for (const b of composed.blocks) {
    const s = b.section;
    if (!thermal && s.rowSlot && s.rowSlot !== "full" && s.rowId !== undefined) {
      if (doneRows.has(s.rowId)) continue;
      doneRows.add(s.rowId);
      const row = composed.blocks.filter((x) => x.section.rowId === s.rowId && x.section.rowSlot && x.section.rowSlot !== "full");
      const slot = (name: string) =>
        row
          .filter((x) => (x.section.rowSlot === "center" || x.section.rowSlot === "right" ? x.section.rowSlot : "left") === name)
          .map((x) => `<div style="${sectionStyle(x.section, c)}">${body(x)}</div>`)
          .join("");
      blocks.push(
        `<div class="rc-row" style="display:grid;grid-template-columns:1fr 1fr 1fr;gap:4px">${["left", "center", "right"].map((n) => `<div>${slot(n)}</div>`).join("")}</div>`,
      );
      continue;
    }
    const html = body(b);
    if (html)
      blocks.push(`<div class="rc-block" data-section="${escapeHtml(s.type)}" style="display:block;${sectionStyle(s, c)}">${html}</div>`);
  }
  for (const { line, label, text } of composed.customLines) {
    const bold = label ? `<b>${escapeHtml(label)}: </b>` : "";
    const style = `font-size:${px(line.fontSize ?? 12, scale)}px;font-weight:${line.bold ? 700 : 400};font-style:${line.italic ? "italic" : "normal"};text-align:${line.align ?? "left"}`;
    blocks.push(`<div class="rc-block rc-custom" style="display:block;${style}">${bold}${escapeHtml(text)}</div>`);
  }
  const pad = (v: number | undefined) => px(v ?? 4, scale);
  const nudge = thermal && options.applyThermalSideNudge !== false ? thermalSideNudgePx(paper) : 0;
  const padLeft = Math.round(((l.paddingLeft ?? 4) * scale + nudge) * 10) / 10;
  const padding = `${pad(l.paddingTop)}px ${pad(l.paddingRight)}px ${pad(l.paddingBottom)}px ${padLeft}px`;
  const font = l.fontFamily || "'Courier New', Courier, monospace";
  const page = thermal ? "@page { margin: 0; size: auto; }" : `@page { size: ${paperSize}; margin: 12mm; }`;
  const width = thermal ? `${pageWidth}px` : `${docMm}mm`;
  const css = `${page}
html, body { margin: 0; background: #fff; }
body { width: ${width}; box-sizing: border-box; padding: ${padding}; font-family: ${font}; font-size: ${px(l.fontSizeBody ?? 12, scale)}px; color: #000; line-height: ${thermal ? 1.25 : 1.45}; -webkit-font-smoothing: none; font-smooth: never; }
.rc-block { margin: 0 0 ${gap}px 0; }
img { max-width: 100%; }
@media print { body { width: ${width}; padding: ${padding}; } }`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(data.title)}</title><style>${css}</style></head><body>${blocks.join("")}</body></html>`;
}

export function buildReceiptTemplateHtml(data: ReceiptData, options: BuildReceiptOptions = {}): string {
  return buildReceiptFromTemplate(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data), {
    layout: "thermal",
    ...options,
  });
}

export function buildReceiptTemplateHtmlWithQrLink(data: ReceiptData): string {
  return buildReceiptFromTemplate(
    templateDataFromReceiptData(data),
    { ...templateLayoutFromReceiptData(data), qrAsLink: true },
    { layout: "thermal" },
  );
}

/** The receipt page of the browser print dialog. */
export function buildReceiptHtml(data: ReceiptData): string {
  return buildReceiptTemplateHtml(data);
}
