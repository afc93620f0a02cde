// Saving the inventory page's item form: a new item (with its first batch
// when it starts with stock) or the details of an existing one. The form never
// changes an existing item's level; only switching counting off sets it to 0.
import { logInventoryAudit, pickInventoryAuditFields } from "../data/auditWrites";
import { fail, ok, type Result } from "../shared/result";
import { normalizeCategory } from "../settings/categories";
import { createInventoryItem, inventorySaveErrorText, parseStockInput, pickInventoryColumns, type StockItem } from "../stock/catalogue";
import { createStockBatch } from "../stock/stockBatches";
import { moveInventoryPhotos } from "../stock/editor/productPhotos";
import { setInventoryTileLinks } from "../stock/tileLinks";
import { generateUuid } from "../data/storage";
import { metadataOf } from "./reorder";
import { canEditInventory, writeItemFields, type StaffMember } from "./stockMovements";

export interface ItemForm {
  barcode: string;
  item_name: string;
  category: string;
  condition: string;
  cost_price: string;
  retail_price: string;
  is_variable_price: boolean;
  /** Starting quantity of a new item; blank means not counted yet. */
  stock: string;
  untracked: boolean;
  low_stock_threshold: string;
  supplier_name: string;
  supplier_sku: string;
  description: string;
  tax_included: boolean;
  /** Till folders the item appears in; the first is its main one. */
  folders: string[];
  image_url: string;
  /** The id photos of a new item are filed under until it is saved. */
  photoOwner: string;
}

export function newItemForm(): ItemForm {
  return {
    barcode: "",
    item_name: "",
    category: "",
    condition: "",
    cost_price: "0",
    retail_price: "0",
    is_variable_price: false,
    stock: "0",
    untracked: false,
    low_stock_threshold: "5",
    supplier_name: "",
    supplier_sku: "",
    description: "",
    tax_included: true,
    folders: [],
    image_url: "",
    photoOwner: generateUuid(),
  };
}

export function formOfItem(item: StockItem, folders: string[] = item.pos_service_id ? [String(item.pos_service_id)] : []): ItemForm {
  const untracked = metadataOf(item).stock_tracking === "untracked" || metadataOf(item).stock_untracked === true;
  return {
    barcode: item.barcode ?? "",
    item_name: item.item_name ?? "",
    category: normalizeCategory(item.category ?? ""),
    condition: item.condition ?? "",
    cost_price: String(item.cost_price ?? 0),
    retail_price: String(item.retail_price ?? 0),
    is_variable_price: item.is_variable_price === true,
    stock: String(item.stock_level ?? 0),
    untracked,
    low_stock_threshold: String(item.low_stock_threshold ?? 0),
    supplier_name: item.supplier_name ?? "",
    supplier_sku: String(item.supplier_sku ?? ""),
    description: item.description ?? "",
    tax_included: item.tax_included !== false,
    folders,
    image_url: String(item.image_url ?? ""),
    photoOwner: item.id,
  };
}

const moneyOf = (t: string) => (Number.isFinite(Number(t)) ? Number(t) : 0);
const orNull = (t: string) => t.trim() || null;

export interface SaveContext {
  shopId: string;
  staff: StaffMember;
  /** Every listed item, for the barcode check. */
  items: readonly StockItem[];
  categories: readonly string[];
}

function checkForm(ctx: SaveContext, form: ItemForm, editingId: string | null): string | null {
  if (!canEditInventory(ctx.staff.role)) return "You do not have permission to edit inventory.";
  if (!form.item_name.trim()) return "Item name is required.";
  const code = form.barcode.trim().toLowerCase();
  const clash = code
    ? ctx.items.find(
        (i) =>
          i.id !== editingId &&
          String(i.barcode ?? "")
            .trim()
            .toLowerCase() === code,
      )
    : undefined;
  if (clash) return `Barcode ${form.barcode.trim()} is already used by “${clash.item_name}”.`;
  if (!normalizeCategory(form.category) && !ctx.categories.length) return "Choose an inventory category.";
  if (!form.condition.trim()) return "Choose a condition.";
  if (!form.folders.length) return "Link the item to at least one POS category so it appears in the POS browser.";
  return null;
}

function columnsOf(ctx: SaveContext, form: ItemForm, metadata: Record<string, unknown>): Record<string, unknown> {
  return pickInventoryColumns({
    shop_id: ctx.shopId,
    barcode: orNull(form.barcode),
    item_name: form.item_name.trim(),
    category: normalizeCategory(form.category) || ctx.categories[0] || "Accessories",
    condition: form.condition.trim(),
    cost_price: moneyOf(form.cost_price),
    retail_price: moneyOf(form.retail_price),
    is_variable_price: form.is_variable_price,
    low_stock_threshold: parseInt(form.low_stock_threshold.replace(/\D/g, "") || "0", 10),
    supplier_name: orNull(form.supplier_name),
    supplier_sku: orNull(form.supplier_sku),
    description: orNull(form.description),
    tax_included: form.tax_included,
    pos_service_id: form.folders[0] ?? null,
    image_url: orNull(form.image_url),
    custom_metadata: metadata,
  });
}

const staffOf = (s: StaffMember) => ({ staff_id: s.id ?? null, staff_name: s.name ?? null, staff_role: s.role ?? null });

export async function saveInventoryItem(ctx: SaveContext, form: ItemForm, editing: StockItem | null): Promise<Result<string>> {
  const refused = checkForm(ctx, form, editing?.id ?? null);
  if (refused) return fail(refused);
  if (!editing) {
    const stock = form.untracked ? { stock_level: 0, stock_tracking: "untracked" as const } : parseStockInput(form.stock);
    const metadata = { cost_price_includes_vat: true, retail_price_includes_vat: true, stock_tracking: stock.stock_tracking };
    const row: Record<string, unknown> = { ...columnsOf(ctx, form, metadata), stock_level: stock.stock_level };
    try {
      const { item, queuedOffline } = await createInventoryItem(ctx.shopId, row);
      await setInventoryTileLinks(ctx.shopId, item.id, form.folders);
      if (form.photoOwner && form.photoOwner !== item.id) await moveInventoryPhotos(ctx.shopId, form.photoOwner, item.id);
      if (stock.stock_level > 0) {
        await createStockBatch({
          shopId: ctx.shopId,
          inventoryId: item.id,
          costPrice: moneyOf(form.cost_price),
          qty: stock.stock_level,
          source: "purchase",
          supplierName: orNull(form.supplier_name),
          notes: "Initial stock",
        }).catch((error) => console.warn("Initial batch creation failed:", error));
      }
      if (queuedOffline) return ok("Item saved on this device — will sync when you are back online.");
      logInventoryAudit({
        shop_id: ctx.shopId,
        inventory_id: item.id,
        event_type: "create",
        ...staffOf(ctx.staff),
        item_name: String(row.item_name),
        barcode: (row.barcode as string | null) ?? null,
        new_values: pickInventoryAuditFields(row),
        reason: "New inventory item created",
      });
      return ok("Item added to inventory.");
    } catch (error) {
      return fail(inventorySaveErrorText(error));
    }
  }
  const metadata: Record<string, unknown> = { ...metadataOf(editing), stock_tracking: form.untracked ? "untracked" : "counted" };
  delete metadata.stock_untracked;
  const fields = columnsOf(ctx, form, metadata);
  delete fields.shop_id;
  // Only switching counting off touches the level; otherwise it stays where sales and deliveries put it.
  if (form.untracked) fields.stock_level = 0;
  const written = await writeItemFields(ctx.shopId, editing.id, fields);
  if (!written.ok) return fail(written.error);
  try {
    await setInventoryTileLinks(ctx.shopId, editing.id, form.folders);
  } catch (error) {
    return fail(inventorySaveErrorText(error));
  }
  logInventoryAudit({
    shop_id: ctx.shopId,
    inventory_id: editing.id,
    event_type: "update",
    ...staffOf(ctx.staff),
    item_name: String(fields.item_name),
    barcode: (fields.barcode as string | null) ?? null,
    old_values: pickInventoryAuditFields(editing),
    new_values: pickInventoryAuditFields(fields),
    reason: "Item details updated",
  });
  return ok("Item updated.");
}
