/**
 * The two label layouts of a shop (a product barcode label and a repair job sticker), kept per shop
 * on this device, and the step that turns a layout and a label's data into drawable content.
 * Label type is much larger than receipt type: sizes are pixels at the printer's resolution.
 */
import { formatMoneyIn } from "../shared/money";
import { getPreferredLabelSize } from "./labelSizes";

export type LabelOrientation = "portrait" | "landscape";
export type LabelAlign = "left" | "center" | "right";
export type LabelRowSlot = "full" | "left" | "center" | "right";

export interface LabelTemplateSection {
  id: string;
  type: string;
  enabled: boolean;
  order: number;
  fontSize?: number;
  bold?: boolean;
  align?: LabelAlign;
  rowSlot?: LabelRowSlot;
  rowId?: number;
}

export interface LabelTemplate {
  orientation: LabelOrientation;
  sections: LabelTemplateSection[];
}

export interface LabelTemplates {
  barcode: LabelTemplate;
  repair: LabelTemplate;
}

export const LABEL_SECTION_LABELS: Record<string, string> = {
  spacer: "Blank line",
  separator: "Divider line",
  shop_name: "Shop name",
  product_name: "Product name",
  sku: "SKU / code",
  price: "Price",
  barcode: "Barcode",
  customer_name: "Customer name",
  customer_mobile: "Customer phone",
  customer_email: "Customer email",
  device: "Device (make + model)",
  device_colour: "Device colour",
  device_imei: "IMEI",
  device_serial: "Serial number",
  ticket_number: "Ticket number",
  issue: "Reported issue",
  quoted_price: "Quoted price",
  final_price: "Final price",
  repair_status: "Repair status",
  staff: "Staff member",
  pin: "PIN / passcode",
};

export interface LabelData {
  shopName?: string;
  productName?: string;
  sku?: string;
  price?: string;
  barcodeData?: string;
  customerName?: string;
  customerMobile?: string;
  customerEmail?: string;
  deviceMake?: string;
  deviceModel?: string;
  deviceColour?: string;
  deviceImei?: string;
  deviceSerial?: string;
  ticketNumber?: string;
  issue?: string;
  quotedPrice?: string;
  finalPrice?: string;
  repairStatus?: string;
  staffName?: string;
  pin?: string;
}

export type LabelContentItem =
  | {
      kind: "text";
      text: string;
      fontSize?: number;
      bold?: boolean;
      align?: LabelAlign;
      rowId?: number;
      rowSlot?: LabelRowSlot;
      /** The template section the text comes from: tells a label that is too full what to cut first. */
      section?: string;
    }
  | { kind: "barcode"; barcodeData: string; showText?: boolean; captionText?: string }
  | { kind: "spacer"; blankLines?: number };

export type LabelBarcodeFormat = "UPC" | "EAN13" | "ITF14" | "CODE39" | "CODE128";

export interface LabelRasterContent {
  items?: LabelContentItem[];
  orientation?: LabelOrientation;
  /** The simpler forms: text lines with a barcode, or a title, subtitle and price. */
  lines?: string[];
  title?: string;
  subtitle?: string;
  line1?: string;
  line2?: string;
  price?: string;
  barcodeData?: string;
  barcodeFormat?: LabelBarcodeFormat | string;
  barcodeScale?: number;
}

type Row = [id: string, type: string, enabled: boolean, size: number, bold: boolean, align: LabelAlign];
const sections = (rows: Row[]): readonly LabelTemplateSection[] =>
  Object.freeze(rows.map(([id, type, enabled, fontSize, bold, align], order) => ({ id, type, enabled, order, fontSize, bold, align })));

const DEFAULT_BARCODE_LABEL_SECTIONS = sections([
  ["bl-product", "product_name", true, 14, true, "left"],
  ["bl-sku", "sku", true, 10, false, "left"],
  ["bl-barcode", "barcode", true, 10, false, "center"],
  ["bl-price", "price", true, 16, true, "center"],
]);

export const DEFAULT_REPAIR_LABEL_SECTIONS = sections([
  ["rl-shop", "shop_name", true, 30, true, "left"],
  ["rl-customer", "customer_name", true, 28, true, "left"],
  ["rl-mobile", "customer_mobile", true, 24, false, "left"],
  ["rl-email", "customer_email", true, 20, false, "left"],
  ["rl-device", "device", true, 26, false, "left"],
  ["rl-colour", "device_colour", false, 22, false, "left"],
  ["rl-spacer", "spacer", false, 22, false, "left"],
  ["rl-issue", "issue", true, 24, false, "left"],
  ["rl-staff", "staff", true, 22, false, "left"],
  ["rl-barcode", "barcode", true, 10, false, "center"],
  ["rl-ticket", "ticket_number", true, 32, true, "left"],
  ["rl-spacer2", "spacer", false, 22, false, "left"],
  ["rl-status", "repair_status", false, 22, false, "left"],
]);

/** The section types each layout offers besides blank and divider lines. */
export const BARCODE_LABEL_TYPES = ["product_name", "sku", "barcode", "price"];
export const REPAIR_LABEL_TYPES = DEFAULT_REPAIR_LABEL_SECTIONS.map((s) => s.type).filter((t) => t !== "spacer");

const copy = (list: readonly LabelTemplateSection[]) => list.map((s) => ({ ...s }));

export function defaultLabelTemplates(): LabelTemplates {
  return {
    barcode: { orientation: "portrait", sections: copy(DEFAULT_BARCODE_LABEL_SECTIONS) },
    repair: { orientation: "landscape", sections: copy(DEFAULT_REPAIR_LABEL_SECTIONS) },
  };
}

export const labelTemplatesKey = (shopId: string) => `halvorine-pos-label-templates:${shopId}`;

const byOrderThenId = (a: LabelTemplateSection, b: LabelTemplateSection) => a.order - b.order || a.id.localeCompare(b.id);

function isSection(v: unknown): v is LabelTemplateSection {
  const s = v as LabelTemplateSection | null;
  return !!s && typeof s === "object" && typeof s.id === "string" && typeof s.type === "string";
}

/** The stored sections made whole: each missing default type appended after the stored ones, then renumbered. */
export function mergeLabelSections(stored: readonly LabelTemplateSection[] | null | undefined, defaults: readonly LabelTemplateSection[]) {
  const list = (stored ?? []).filter(isSection);
  if (list.length === 0) return copy(defaults);
  const out = list.map((s) => ({ ...s, order: Number.isFinite(s.order) ? s.order : 0, enabled: s.enabled !== false }));
  let next = out.reduce((m, s) => Math.max(m, s.order), -1);
  const have = new Set(out.map((s) => s.type));
  for (const d of defaults) if (!have.has(d.type)) out.push({ ...d, order: ++next });
  return out.sort(byOrderThenId).map((s, order) => ({ ...s, order }));
}

const UNSIZED = new Set(["barcode", "spacer", "separator"]);
const KEPT_CENTRED = new Set(["barcode", "price", "spacer", "separator"]);
const REPAIR_DEFAULT_SIZE = new Map(DEFAULT_REPAIR_LABEL_SECTIONS.map((s) => [s.type, s.fontSize!]));

/**
 * A repair layout saved when label type was receipt-sized (nothing above 16) is enlarged to a size
 * that reads on the sticker, and centred texts move to the left, where a sticker is read from.
 */
function upgradeRepairSections(list: LabelTemplateSection[], orientation: LabelOrientation): LabelTemplateSection[] {
  const sized = list.filter((s) => !UNSIZED.has(s.type) && typeof s.fontSize === "number");
  let out = list;
  if (sized.length > 0 && sized.every((s) => (s.fontSize ?? 0) <= 16)) {
    const size = getPreferredLabelSize();
    const drawingHeight = labelGeometry(size.widthMm, size.heightMm, orientation, 300).drawingHeight;
    const floor = Math.max(22, Math.round(0.042 * drawingHeight));
    out = out.map((s) =>
      UNSIZED.has(s.type) || typeof s.fontSize !== "number"
        ? s
        : { ...s, fontSize: Math.max(floor, REPAIR_DEFAULT_SIZE.get(s.type) ?? Math.round(2.75 * s.fontSize)) },
    );
  }
  return out.map((s) => (s.align === "center" && !KEPT_CENTRED.has(s.type) ? { ...s, align: "left" } : s));
}

export function getStoredLabelTemplates(shopId: string | null | undefined): LabelTemplates {
  if (!shopId) return defaultLabelTemplates();
  let stored: Partial<Record<"barcode" | "repair", Partial<LabelTemplate>>> | null = null;
  try {
    stored = JSON.parse(localStorage.getItem(labelTemplatesKey(shopId)) ?? "null");
  } catch {
    stored = null;
  }
  if (!stored || typeof stored !== "object") return defaultLabelTemplates();
  const barcodeOrientation: LabelOrientation = stored.barcode?.orientation === "landscape" ? "landscape" : "portrait";
  const repairOrientation: LabelOrientation = stored.repair?.orientation === "portrait" ? "portrait" : "landscape";
  return {
    barcode: { orientation: barcodeOrientation, sections: mergeLabelSections(stored.barcode?.sections, DEFAULT_BARCODE_LABEL_SECTIONS) },
    repair: {
      orientation: repairOrientation,
      sections: upgradeRepairSections(mergeLabelSections(stored.repair?.sections, DEFAULT_REPAIR_LABEL_SECTIONS), repairOrientation),
    },
  };
}

export function saveLabelTemplates(shopId: string, templates: LabelTemplates): boolean {
  try {
    localStorage.setItem(labelTemplatesKey(shopId), JSON.stringify(templates));
    return true;
  } catch {
    return false;
  }
}

const clean = (v: string | undefined) => (typeof v === "string" ? v.trim() : "");

/** Make and model as one name: the model alone when it already begins with the make. */
function deviceName(make: string | undefined, model: string | undefined): string {
  const a = clean(make);
  const b = clean(model);
  if (a && b) return b.toLowerCase().startsWith(a.toLowerCase()) ? b : `${a} ${b}`;
  return a || b;
}

const PREFIX: Record<string, [keyof LabelData, string]> = {
  shop_name: ["shopName", ""],
  product_name: ["productName", ""],
  price: ["price", ""],
  customer_name: ["customerName", ""],
  ticket_number: ["ticketNumber", ""],
  sku: ["sku", "SKU: "],
  customer_mobile: ["customerMobile", "Tel: "],
  customer_email: ["customerEmail", "Email: "],
  device_colour: ["deviceColour", "Colour: "],
  device_imei: ["deviceImei", "IMEI: "],
  device_serial: ["deviceSerial", "S/N: "],
  issue: ["issue", "Issue: "],
  quoted_price: ["quotedPrice", "Quote: "],
  final_price: ["finalPrice", "Total: "],
  repair_status: ["repairStatus", "Status: "],
  staff: ["staffName", "Staff: "],
  pin: ["pin", "PIN: "],
};

export function buildLabelRasterContent(template: LabelTemplate, data: LabelData): LabelRasterContent {
  const enabled = template.sections.filter((s) => s.enabled).sort(byOrderThenId);
  const hasBarcode = enabled.some((s) => s.type === "barcode");
  const items: LabelContentItem[] = [];
  for (const s of enabled) {
    if (s.type === "barcode") {
      const code = clean(data.barcodeData) || clean(data.ticketNumber);
      if (code) items.push({ kind: "barcode", barcodeData: code, showText: false, captionText: clean(data.ticketNumber) || code });
      continue;
    }
    if (s.type === "ticket_number" && hasBarcode) continue;
    if (s.type === "spacer") {
      items.push({ kind: "spacer", blankLines: 1 });
      continue;
    }
    let text: string;
    if (s.type === "separator") text = "---";
    else if (s.type === "device") text = deviceName(data.deviceMake, data.deviceModel);
    else {
      const known = PREFIX[s.type];
      const value = known ? clean(data[known[0]]) : "";
      text = value ? known[1] + value : "";
    }
    if (!text) continue;
    if (text === "---") {
      items.push({ kind: "text", text });
      continue;
    }
    const slot = s.rowSlot ?? "full";
    items.push({
      kind: "text",
      text,
      fontSize: s.fontSize ?? 10,
      bold: s.bold ?? false,
      align: s.align ?? "left",
      rowSlot: slot,
      section: s.type,
      ...(slot !== "full" && s.rowId !== undefined ? { rowId: s.rowId } : {}),
    });
  }
  return { items, orientation: template.orientation };
}

export interface RepairLabelOptions {
  customerName?: string;
  shopName?: string;
  currencyCode?: string;
  repairStatuses?: readonly { key: string; label: string }[];
  currentStaffName?: string;
}

const str = (v: unknown) => (typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "");

/** What a repair's sticker shows, from the repair row. */
export function buildRepairLabelData(repair: Record<string, unknown>, o: RepairLabelOptions = {}): LabelData {
  const customer = clean(o.customerName) || `${str(repair.customer_first_name)} ${str(repair.customer_last_name)}`.trim();
  const ticket = str(repair.ticket_number) || str(repair.id).slice(0, 8).toUpperCase();
  const money = (v: unknown) => {
    const n = Number(v);
    return v !== null && v !== undefined && v !== "" && Number.isFinite(n) && n !== 0 ? formatMoneyIn(n, o.currencyCode || "GBP") : "";
  };
  const status = str(repair.status);
  const statusLabel = o.repairStatuses?.find((s) => s.key === status)?.label ?? status.replace(/_/g, " ");
  const data: LabelData = {
    shopName: clean(o.shopName),
    customerName: customer,
    customerMobile: str(repair.mobile),
    customerEmail: str(repair.email),
    deviceMake: str(repair.device_make),
    deviceModel: str(repair.device_model),
    deviceColour: str(repair.colour),
    deviceImei: str(repair.imei),
    deviceSerial: str(repair.serial_number),
    ticketNumber: ticket,
    barcodeData: ticket.replace(/[\s-]+/g, "").toUpperCase(),
    issue: str(repair.customer_reported_issue),
    quotedPrice: money(repair.quoted_price),
    finalPrice: money(repair.final_price),
    repairStatus: statusLabel,
    staffName: str(repair.staff_member) || clean(o.currentStaffName),
    pin: str(repair.pin),
  };
  return Object.fromEntries(Object.entries(data).filter(([, v]) => v !== "")) as LabelData;
}

const mmPx = (mm: number, dpi: number) => Math.max(8, Math.round((mm / 25.4) * dpi));

export interface LabelGeometry {
  widthPx: number;
  heightPx: number;
  drawingWidth: number;
  drawingHeight: number;
  landscape: boolean;
}

/** The label's physical size in pixels, and the drawing's (turned for landscape, where the label's length runs across). */
export function labelGeometry(widthMm: number, heightMm: number, orientation: LabelOrientation = "portrait", dpi = 203): LabelGeometry {
  const widthPx = mmPx(widthMm, dpi);
  const heightPx = mmPx(heightMm, dpi);
  const landscape = orientation === "landscape";
  return {
    widthPx,
    heightPx,
    drawingWidth: landscape ? heightPx : widthPx,
    drawingHeight: landscape ? widthPx : heightPx,
    landscape,
  };
}

/** The print sizes the layout editor offers for a label. */
/** The base text size of a label drawing `drawingHeight` px high. */
export const labelBaseSize = (drawingHeight: number) => Math.max(28, Math.min(42, Math.round(0.08 * drawingHeight)));

/** The smallest size a label's text is drawn at: smaller sizes print at this one. */
export const labelTextFloor = (drawingHeight: number) => Math.max(labelBaseSize(drawingHeight), 26, Math.round(0.055 * drawingHeight));

export function labelFontSizeRange(widthMm: number, heightMm: number, orientation: LabelOrientation, dpi: number) {
  const g = labelGeometry(widthMm, heightMm, orientation, dpi);
  // Nothing below the size the renderer draws at: every size offered prints as shown.
  const min = Math.max(18, Math.round(0.035 * g.drawingHeight), labelTextFloor(g.drawingHeight));
  const max = Math.max(24, Math.min(120, Math.round(0.4 * Math.min(g.drawingWidth, g.drawingHeight))));
  return { min, max, default: Math.max(min, Math.min(36, Math.round(0.045 * g.drawingHeight))) };
}
