// Settings → Commerce: the shop's promo codes, written straight to the back-end.
import { shownBackendError } from "../data/backendErrors";
import { repositories, type StoreRow, type TablesInsert } from "../data/storage";
import { fail, ok, type Result } from "../shared/result";

/** A promotion code: the promo codes row, with its kind, value and product list read as such. */
export type PromoCodeRow = StoreRow<"promoCodes"> & {
  code: string;
  type: "percent" | "fixed";
  value: number;
  applies_to?: string[];
};

export interface PromoDraft {
  id?: string;
  code: string;
  type: "fixed" | "percent";
  value: string;
  minOrder: string;
  maxUses: string;
  validFrom: string;
  validUntil: string;
  enabled: boolean;
  productTypeFilter: "all" | "inventory" | "service" | "repair";
  showOnReceipt: boolean;
  receiptMessage: string;
  receiptPosition: string;
  barcodeFormat: "QR" | "CODE128";
  autoGenerate: boolean;
}

export const emptyPromoDraft = (): PromoDraft => ({
  code: "",
  type: "fixed",
  value: "",
  minOrder: "",
  maxUses: "",
  validFrom: "",
  validUntil: "",
  enabled: true,
  productTypeFilter: "all",
  showOnReceipt: false,
  receiptMessage: "",
  receiptPosition: "after_footer",
  barcodeFormat: "QR",
  autoGenerate: false,
});

const CODE_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

/** Eight characters that cannot be mistaken for each other (no I, O, 0 or 1). */
export function randomPromoCode(random: (n: number) => Uint8Array = (n) => crypto.getRandomValues(new Uint8Array(n))): string {
  return Array.from(random(8), (b) => CODE_LETTERS[b % CODE_LETTERS.length]).join("");
}

export function promoStatus(row: PromoCodeRow, now: Date = new Date()): "Disabled" | "Expired" | "Over limit" | "Maxed" | "Active" {
  if (!row.enabled) return "Disabled";
  if (row.valid_until && new Date(row.valid_until).getTime() < now.getTime()) return "Expired";
  // Uses taken at tills that were offline are counted all the same: more uses than allowed shows as such.
  if (row.max_uses !== null && row.max_uses !== undefined && (row.uses_count ?? 0) > row.max_uses) return "Over limit";
  if (row.max_uses !== null && row.max_uses !== undefined && (row.uses_count ?? 0) >= row.max_uses) return "Maxed";
  return "Active";
}

/** A chosen date as midnight UTC, in ISO form. */
const midnightUtc = (day: string) => new Date(`${day}T00:00:00.000Z`).toISOString();

export function promoRowFromDraft(
  shopId: string,
  d: PromoDraft,
  now: Date = new Date(),
): { row?: TablesInsert<"promo_codes">; error?: string } {
  const code = d.code.trim().toUpperCase();
  if (!code) return { error: "Code is required." };
  const value = Number(d.value);
  if (d.value.trim() === "" || !Number.isFinite(value) || value <= 0) return { error: "Value must be greater than 0." };
  const maxUses = d.maxUses.trim() === "" ? null : Math.trunc(Number(d.maxUses));
  return {
    row: {
      shop_id: shopId,
      code,
      type: d.type,
      value,
      min_order_amount: d.minOrder.trim() === "" ? 0 : Number(d.minOrder) || 0,
      max_uses: maxUses !== null && Number.isFinite(maxUses) ? maxUses : null,
      valid_from: d.validFrom ? midnightUtc(d.validFrom) : now.toISOString(),
      valid_until: d.validUntil ? midnightUtc(d.validUntil) : null,
      enabled: d.enabled,
      applies_to: ["all"],
      product_type_filter: d.productTypeFilter,
      show_on_receipt: d.showOnReceipt,
      receipt_message: d.receiptMessage.trim() || null,
      receipt_layout_position: d.receiptPosition,
      barcode_format: d.barcodeFormat,
      auto_generate_on_sale: d.autoGenerate,
    },
  };
}

export function draftFromPromo(row: PromoCodeRow & Record<string, unknown>): PromoDraft {
  const day = (v: unknown) => (typeof v === "string" ? v.slice(0, 10) : "");
  return {
    ...emptyPromoDraft(),
    id: row.id,
    code: row.code,
    type: row.type === "percent" ? "percent" : "fixed",
    value: String(row.value ?? ""),
    minOrder: row.min_order_amount ? String(row.min_order_amount) : "",
    maxUses: row.max_uses === null || row.max_uses === undefined ? "" : String(row.max_uses),
    validFrom: day(row.valid_from),
    validUntil: day(row.valid_until),
    enabled: row.enabled !== false,
    productTypeFilter: (row.product_type_filter as PromoDraft["productTypeFilter"]) ?? "all",
    showOnReceipt: row.show_on_receipt === true,
    receiptMessage: typeof row.receipt_message === "string" ? row.receipt_message : "",
    receiptPosition: typeof row.receipt_layout_position === "string" ? row.receipt_layout_position : "after_footer",
    barcodeFormat: row.barcode_format === "CODE128" ? "CODE128" : "QR",
    autoGenerate: row.auto_generate_on_sale === true,
  };
}

export async function loadPromoCodes(shopId: string): Promise<(PromoCodeRow & Record<string, unknown>)[]> {
  const { data, error } = await repositories.promoCodes
    .remote()
    .select("*")
    .eq("shop_id", shopId)
    .order("created_at", { ascending: false });
  if (error) throw new Error(error.message);
  return (data ?? []) as (PromoCodeRow & Record<string, unknown>)[];
}

export async function savePromoCode(shopId: string, draft: PromoDraft): Promise<Result<string>> {
  const built = promoRowFromDraft(shopId, draft);
  if (!built.row) return fail(built.error!);
  const remote = repositories.promoCodes.remote();
  const row = built.row;
  const { error } = draft.id ? await remote.update(row).eq("id", draft.id).eq("shop_id", shopId) : await remote.insert(row);
  if (error) return fail(shownBackendError(error));
  return ok(draft.id ? "Promo code updated." : "Promo code created.");
}

export async function deletePromoCode(shopId: string, id: string): Promise<Result> {
  const { error } = await repositories.promoCodes.remote().delete().eq("id", id).eq("shop_id", shopId);
  return error ? fail(shownBackendError(error)) : ok();
}
