// The next-visit promo printed on a sale's receipt: the one-use code made from
// the shop's template code, its link to the shop's site, and the block that
// the receipt renderers print.
import QRCode from "qrcode";
import { generateUuid, nowIso, repositories, type NewRow } from "../data/storage";
import type { PromoCodeData, PromoPosition } from "../print/receiptTypes";
import { roundMoney } from "../shared/money";
import { fail, ok, type Result } from "../shared/result";
import type { PromoCodeRow } from "../settings/promoCodes";

export type { PromoCodeRow };

/** The columns a new code is written with; the id and times are its own. */
export type NewPromoCode = Pick<PromoCodeRow, "shop_id" | "code" | "type" | "value"> & Partial<PromoCodeRow>;

export interface ReceiptPromoBlock {
  promoCodeData: PromoCodeData;
  promoLayoutPosition: PromoPosition;
}

const POSITIONS: readonly PromoPosition[] = ["before_items", "after_items", "after_totals", "after_footer"];
const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const DAY_MS = 86_400_000;

function isPosition(v: unknown): v is PromoPosition {
  return typeof v === "string" && (POSITIONS as readonly string[]).includes(v);
}

export function resolvePromoPosition(
  promo: { receipt_layout_position?: string | null } | null | undefined,
  defaultPosition: unknown,
): PromoPosition {
  if (isPosition(promo?.receipt_layout_position)) return promo.receipt_layout_position;
  return isPosition(defaultPosition) ? defaultPosition : "after_totals";
}

/** Where a printed QR code sends the customer: the shop's promo page, or the bare code without a site. */
export function promoLink(code: string, website: string | null | undefined): string {
  const site = (website ?? "").trim().replace(/\/$/, "");
  return site ? `${site}/promo?code=${encodeURIComponent(code)}` : code;
}

/** Eight characters, each drawn uniformly from an alphabet without look-alikes. */
export function generatePromoCode(): string {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  // The alphabet has 32 letters, so the low five bits pick one without bias.
  return Array.from(bytes, (b) => CODE_ALPHABET[b & 31]).join("");
}

export async function receiptPromoBlock(
  promo: PromoCodeRow,
  settings: { website?: string | null; receipt_promo_default_position?: unknown },
): Promise<ReceiptPromoBlock> {
  const data: PromoCodeData = {
    code: promo.code,
    message: promo.receipt_message || `Use code ${promo.code} for your next discount!`,
  };
  if (promo.barcode_format === "QR") {
    try {
      data.qrCodeDataUrl = await QRCode.toDataURL(promoLink(promo.code, settings.website), { width: 100, margin: 1 });
    } catch (err) {
      console.warn("[POS] Promo QR generation failed:", err);
    }
  } else {
    data.barcodeData = promo.code;
  }
  return { promoCodeData: data, promoLayoutPosition: resolvePromoPosition(promo, settings.receipt_promo_default_position) };
}

export async function getLocalPromoCode(id: string | null | undefined): Promise<PromoCodeRow | null> {
  if (!id) return null;
  const row = await repositories.promoCodes.get(id);
  return row ? (row as PromoCodeRow) : null;
}

/** Stores a new code on this device and queues it for the back-end; null without a shop. */
export async function createPromoCodeLocal(fields: NewPromoCode): Promise<PromoCodeRow | null> {
  if (!fields.shop_id) return null;
  const now = nowIso();
  const row: PromoCodeRow = {
    ...fields,
    id: generateUuid(),
    created_at: now,
    updated_at: now,
    valid_from: now,
    valid_until: typeof fields.valid_until === "string" ? fields.valid_until : null,
  };
  const written = await repositories.promoCodes.insert(row as NewRow<"promoCodes">);
  if (!written.ok) throw new Error(written.error);
  return row;
}

/** Records on the sale which code its receipt printed. */
export async function setReceiptPromoCode(transactionId: string, promoId: string): Promise<void> {
  const written = await repositories.transactions.update(transactionId, { receipt_promo_code_id: promoId }, { orQueue: true });
  if (!written.ok) throw new Error(written.error);
}

function daysFrom(now: Date, days: number): string {
  return new Date(now.getTime() + days * DAY_MS).toISOString();
}

/** The fields of a one-use copy of a template code, made after a sale. */
function templatePromoCopy(template: PromoCodeRow, code: string, now: Date = new Date()): NewPromoCode {
  const until = template.valid_until ? Date.parse(template.valid_until) : NaN;
  const days = Number.isFinite(until) ? Math.max(1, Math.ceil((until - now.getTime()) / DAY_MS)) : 30;
  return {
    shop_id: template.shop_id,
    code,
    type: template.type,
    value: template.value,
    min_order_amount: template.min_order_amount ?? 0,
    receipt_message: template.receipt_message ?? null,
    receipt_layout_position: template.receipt_layout_position ?? null,
    barcode_format: template.barcode_format ?? null,
    product_type_filter: template.product_type_filter ?? "all",
    applies_to: template.applies_to?.length ? template.applies_to : ["all"],
    valid_until: daysFrom(now, days),
    max_uses: 1,
    uses_count: 0,
    enabled: true,
    generate_unique_per_sale: true,
    show_on_receipt: true,
    auto_generate_on_sale: false,
  };
}

export interface SaleReceiptPromoInput {
  shopId: string;
  transactionIds: readonly string[];
  /** The local writes of the sale; the receipt promo is recorded on the rows after them. */
  persisted: Promise<unknown>;
  receiptPromo?: PromoCodeRow | null;
  appliedPromo?: PromoCodeRow | null;
}

/**
 * Picks the promo this sale's receipt prints (the chosen receipt promo, else a fresh copy of the
 * shop's template code) and records it on the sale. The code the sale redeemed is never printed: it
 * would invite the customer back with the code just used.
 */
export async function attachSaleReceiptPromo(input: SaleReceiptPromoInput): Promise<PromoCodeRow | null> {
  let printed: PromoCodeRow | null = input.receiptPromo ?? null;
  if (!printed && !input.appliedPromo) {
    const codes = (await repositories.promoCodes.shopRows(input.shopId)) as PromoCodeRow[];
    const template = codes.find((c) => c.auto_generate_on_sale === true && c.enabled === true);
    if (template) printed = await createPromoCodeLocal(templatePromoCopy(template, generatePromoCode()));
  }
  if (!printed || printed.id === input.appliedPromo?.id) return null;
  await input.persisted;
  for (const id of input.transactionIds) await setReceiptPromoCode(id, printed.id);
  return printed;
}

/** A checkout button that makes a next-visit code for this sale's receipt. */
export type PromoPreset = {
  id: string;
  label: string;
  type: "percent" | "fixed";
  value: number;
  min_order_amount: number;
  expiry_days: number;
  receipt_message?: string;
  receipt_layout_position: PromoPosition;
  barcode_format: "QR" | "CODE128";
};

export const BUILT_IN_PROMO_PRESETS: readonly PromoPreset[] = [
  {
    id: "preset-10pct-next",
    label: "10% off next visit",
    type: "percent",
    value: 10,
    min_order_amount: 0,
    expiry_days: 30,
    receipt_message: "Thank you! Scan for 10% off your next visit.",
    receipt_layout_position: "after_totals",
    barcode_format: "QR",
  },
  {
    id: "preset-5gbp-next",
    label: "£5 off next order",
    type: "fixed",
    value: 5,
    min_order_amount: 20,
    expiry_days: 30,
    receipt_message: "Thanks for shopping with us — £5 off your next order over £20.",
    receipt_layout_position: "after_totals",
    barcode_format: "QR",
  },
];

export function labelSlug(label: string): string {
  return label.toLowerCase().replace(/\s+/g, "-");
}

/** The shop's presets as stored; anything unusable is dropped, and nothing usable gives the built-in two. */
export function normalizePromoPresets(raw: unknown): PromoPreset[] {
  if (!Array.isArray(raw)) return [...BUILT_IN_PROMO_PRESETS];
  const presets: PromoPreset[] = [];
  for (const entry of raw) {
    if (!entry || typeof entry !== "object") continue;
    const e = entry as Record<string, unknown>;
    const label = typeof e.label === "string" ? e.label.trim() : "";
    const value = Number(e.value);
    if (!label || !(value > 0)) continue;
    const days = Number(e.expiry_days);
    presets.push({
      id: typeof e.id === "string" && e.id ? e.id : `preset-${labelSlug(label)}`,
      label,
      type: e.type === "fixed" ? "fixed" : "percent",
      value,
      min_order_amount: Number(e.min_order_amount) || 0,
      expiry_days: Number.isFinite(days) ? Math.max(1, days) : 30,
      ...(typeof e.receipt_message === "string" ? { receipt_message: e.receipt_message } : {}),
      receipt_layout_position: isPosition(e.receipt_layout_position) ? e.receipt_layout_position : "after_totals",
      barcode_format: e.barcode_format === "CODE128" ? "CODE128" : "QR",
    });
  }
  return presets.length ? presets : [...BUILT_IN_PROMO_PRESETS];
}

/** The receipt's line for a next-visit code: the preset's own message, else one naming the discount. */
export function promoReceiptMessage(
  preset: { receipt_message?: string | null; type: string; value: number },
  code: string,
  symbol: string,
): string {
  const own = preset.receipt_message?.trim();
  if (own) return own;
  const amount = preset.type === "percent" ? `${preset.value}%` : `${symbol}${preset.value.toFixed(2)}`;
  return `Thank you! Use code ${code} for ${amount} off your next order.`;
}

/** "10%" or "£5": the discount of a chosen receipt promo as the checkout shows it. */
export function promoValueLabel(promo: { type: string; value: number }, symbol: string): string {
  return promo.type === "percent" ? `${promo.value}%` : `${symbol}${promo.value}`;
}

/** The fields of a one-use next-visit code that expires `days` calendar days from now. */
function nextVisitPromoFields(
  o: {
    shopId: string;
    code: string;
    type: "percent" | "fixed";
    value: number;
    minOrder?: number;
    days?: number;
    message: string;
    position: PromoPosition;
    barcodeFormat?: string | null;
    maxDiscount?: number | null;
  },
  now: Date = new Date(),
): NewPromoCode {
  const until = new Date(now);
  until.setDate(until.getDate() + (o.days ?? 30));
  return {
    shop_id: o.shopId,
    code: o.code,
    type: o.type,
    value: o.value,
    min_order_amount: o.minOrder ?? 0,
    ...(o.maxDiscount ? { max_discount: o.maxDiscount } : {}),
    valid_until: until.toISOString(),
    receipt_message: o.message,
    receipt_layout_position: o.position,
    barcode_format: o.barcodeFormat || "QR",
    max_uses: 1,
    uses_count: 0,
    enabled: true,
    generate_unique_per_sale: false,
    show_on_receipt: true,
    product_type_filter: "all",
    applies_to: ["all"],
    auto_generate_on_sale: false,
  };
}

/** Makes the next-visit code of a preset for this sale's receipt. */
export function createPresetPromo(
  preset: PromoPreset,
  shopId: string,
  symbol: string,
  defaultPosition: unknown,
): Promise<PromoCodeRow | null> {
  const code = generatePromoCode();
  return createPromoCodeLocal(
    nextVisitPromoFields({
      shopId,
      code,
      type: preset.type,
      value: preset.value,
      minOrder: preset.min_order_amount,
      days: preset.expiry_days,
      message: promoReceiptMessage(preset, code, symbol),
      position: resolvePromoPosition(preset, defaultPosition),
      barcodeFormat: preset.barcode_format,
    }),
  );
}

export interface CustomPromoInput {
  type: "percent" | "fixed";
  valueText: string;
  minOrderText: string;
  daysText: string;
  message: string;
  position: PromoPosition;
  /** The checkout's "Max discount" (pounds) of a percentage code; blank for no limit. */
  maxDiscountText?: string;
}

function positiveMoney(text: string | undefined): number | null {
  const n = Number((text ?? "").trim().replace(",", "."));
  return (text ?? "").trim() && Number.isFinite(n) && n > 0 ? roundMoney(n) : null;
}

/** The terms of a custom next-visit code as read from its form. */
export interface CustomPromoTerms {
  value: number;
  minOrder: number;
  days: number;
  maxDiscount: number | null;
}

/** Reads the custom next-visit form: the value must be above 0; a blank minimum is none, and a code lasts a day at least. */
export function readCustomPromo(input: CustomPromoInput): Result<CustomPromoTerms> {
  const value = Number(input.valueText.replace(",", "."));
  if (!Number.isFinite(value) || value <= 0) return fail("Enter a discount value greater than zero.");
  const minOrder = Number(input.minOrderText.replace(",", "."));
  const days = Math.floor(Number(input.daysText));
  return ok({
    value,
    minOrder: Number.isFinite(minOrder) && minOrder > 0 ? minOrder : 0,
    days: Number.isFinite(days) && days >= 1 ? days : 30,
    maxDiscount: input.type === "percent" ? positiveMoney(input.maxDiscountText) : null,
  });
}

/** Makes the custom next-visit code: the message typed, else the shop's default, else one naming the code. */
export async function createCustomPromo(
  input: CustomPromoInput,
  shopId: string,
  defaultMessage: string | null | undefined,
): Promise<PromoCodeRow | null> {
  const read = readCustomPromo(input);
  if (!read.ok) throw new Error(read.error);
  const code = generatePromoCode();
  const message = input.message.trim() || (defaultMessage ?? "").trim() || `Use code ${code} for your next discount!`;
  return createPromoCodeLocal(
    nextVisitPromoFields({
      shopId,
      code,
      type: input.type,
      value: read.value.value,
      minOrder: read.value.minOrder,
      days: read.value.days,
      message,
      position: input.position,
      barcodeFormat: "QR",
      maxDiscount: read.value.maxDiscount,
    }),
  );
}
