// Settings → Shop: the till's service tree (folders and priced items) edited straight on the
// back-end, and the repair-intake pickers that link folders or items of it.
import { shownBackendError } from "../data/backendErrors";
import { errorMessage, isOnline, nowIso, repositories, withNetworkTimeout, type Tables } from "../data/storage";
import { indexTileTree } from "../shared/tileTree";
import { fail, ok, type Result } from "../shared/result";

/** A till service as this page holds it: the back-end's row, a folder or an item. */
export type ServiceNode = Omit<Tables<"pos_services">, "type" | "created_at" | "updated_at"> & { type: "folder" | "item" };

const SLOW_MS = 4000;

function asNode(row: Record<string, unknown>): ServiceNode {
  return { ...(row as ServiceNode), type: row.type === "item" ? "item" : "folder" };
}

/** The shop's services: this device's copy, or the back-end's (stored here as synced) when it answers. */
export async function loadServices(shopId: string, fromBackend = true): Promise<ServiceNode[]> {
  const local = (await repositories.posServices.shopRows(shopId)).map((r) => asNode(r as Record<string, unknown>));
  if (!fromBackend || !isOnline()) return local;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.posServices.remote().select("*").eq("shop_id", shopId).order("sort_order"),
      SLOW_MS,
    );
    if (error) throw new Error(error.message);
    const rows = (data ?? []) as Record<string, unknown>[];
    await repositories.posServices.storeSynced(rows, { notify: false });
    return rows.map(asNode);
  } catch (err) {
    console.warn("[Settings] Failed to load pos_services:", errorMessage(err));
    return local;
  }
}

const bySortOrder = (a: ServiceNode, b: ServiceNode) => (a.sort_order ?? 0) - (b.sort_order ?? 0) || a.name.localeCompare(b.name);

export interface ServiceRowView {
  node: ServiceNode;
  depth: number;
  hasChildren: boolean;
}

/** The rows shown: top level then each open folder's children, each level by `sort_order`. */
export function visibleServiceRows(nodes: readonly ServiceNode[], open: ReadonlySet<string>): ServiceRowView[] {
  const known = new Set(nodes.map((n) => n.id));
  const children = new Map<string | null, ServiceNode[]>();
  for (const n of nodes) {
    const parent = n.parent_id && known.has(n.parent_id) ? n.parent_id : null;
    children.set(parent, [...(children.get(parent) ?? []), n]);
  }
  const out: ServiceRowView[] = [];
  const seen = new Set<string>();
  const walk = (parent: string | null, depth: number) => {
    for (const node of [...(children.get(parent) ?? [])].sort(bySortOrder)) {
      if (seen.has(node.id)) continue;
      seen.add(node.id);
      const kids = children.get(node.id) ?? [];
      out.push({ node, depth, hasChildren: kids.length > 0 });
      if (open.has(node.id)) walk(node.id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

/**
 * The sort orders after dropping `moved` onto `target`: it goes before the target among their
 * shared parent's children, which are renumbered 0, 1, 2 … Only changed rows are answered; rows of
 * different parents answer nothing.
 */
export function reorderServices(nodes: readonly ServiceNode[], movedId: string, targetId: string): { id: string; sort_order: number }[] {
  const moved = nodes.find((n) => n.id === movedId);
  const target = nodes.find((n) => n.id === targetId);
  if (!moved || !target || moved.id === target.id || (moved.parent_id ?? null) !== (target.parent_id ?? null)) return [];
  const siblings = nodes.filter((n) => (n.parent_id ?? null) === (moved.parent_id ?? null) && n.id !== moved.id).sort(bySortOrder);
  siblings.splice(
    siblings.findIndex((n) => n.id === target.id),
    0,
    moved,
  );
  return siblings
    .map((n, i) => ({ id: n.id, sort_order: i, before: n.sort_order ?? 0 }))
    .filter((n) => n.before !== n.sort_order)
    .map(({ id, sort_order }) => ({ id, sort_order }));
}

/** Writes changed sort orders to the back-end and to this device's copy. */
export async function saveServiceOrder(shopId: string, changes: readonly { id: string; sort_order: number }[]): Promise<Result> {
  for (const c of changes) {
    const { error } = await repositories.posServices.remote().update({ sort_order: c.sort_order }).eq("id", c.id).eq("shop_id", shopId);
    if (error) return fail(shownBackendError(error));
    await repositories.posServices.update(c.id, { sort_order: c.sort_order }, { push: false });
  }
  return ok();
}

export async function setServiceHidden(shopId: string, id: string, hidden: boolean): Promise<Result> {
  const { error } = await repositories.posServices.remote().update({ is_hidden: hidden }).eq("id", id).eq("shop_id", shopId);
  if (error) return fail(shownBackendError(error));
  await repositories.posServices.update(id, { is_hidden: hidden }, { push: false });
  return ok();
}

/** Marks a service removed on the back-end, drops its stock links, and keeps it removed here (synced). */
export async function removeService(
  shopId: string,
  id: string,
  removeLinks: (shopId: string, id: string) => Promise<void>,
): Promise<Result> {
  const { error } = await repositories.posServices.remote().update({ is_active: false }).eq("id", id).eq("shop_id", shopId);
  if (error) return fail(shownBackendError(error));
  await removeLinks(shopId, id);
  await repositories.posServices.patchLocal(id, { is_active: false, _syncStatus: "synced" });
  return ok();
}

/** The editor's texts, as typed. */
export interface ServiceDraft {
  id?: string;
  name: string;
  type: "folder" | "item";
  parent_id: string | null;
  price: string;
  cost_price: string;
  tax_included: boolean;
  sku: string;
  barcode: string;
  commissionable: boolean;
  commission_type: "percent" | "fixed";
  staff_commission_rate: string;
  commission_fixed_amount: string;
  sort_order: string;
  is_hidden: boolean;
  inventory_id: string | null;
  image_url: string;
}

export function emptyServiceDraft(parentId: string | null = null, type: "folder" | "item" = "item"): ServiceDraft {
  return {
    name: "",
    type,
    parent_id: parentId,
    price: "",
    cost_price: "",
    tax_included: true,
    sku: "",
    barcode: "",
    commissionable: false,
    commission_type: "percent",
    staff_commission_rate: "",
    commission_fixed_amount: "",
    sort_order: "0",
    is_hidden: false,
    inventory_id: null,
    image_url: "",
  };
}

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export function draftFromService(node: ServiceNode, inventoryId: string | null): ServiceDraft {
  return {
    id: node.id,
    name: node.name,
    type: node.type,
    parent_id: node.parent_id ?? null,
    price: text(node.price),
    cost_price: text(node.cost_price),
    tax_included: node.tax_included !== false,
    sku: text(node.sku),
    barcode: text(node.barcode),
    commissionable: node.commissionable === true,
    commission_type: node.commission_type === "fixed" ? "fixed" : "percent",
    staff_commission_rate: text(node.staff_commission_rate),
    commission_fixed_amount: text(node.commission_fixed_amount),
    sort_order: text(node.sort_order ?? 0),
    is_hidden: node.is_hidden === true,
    inventory_id: inventoryId,
    image_url: text(node.image_url),
  };
}

const numberOr = (t: string, fallback: number) => {
  const n = Number(t);
  return t.trim() === "" || !Number.isFinite(n) ? fallback : n;
};
const orNull = (t: string) => (t.trim() ? t.trim() : null);

/** The row a draft writes: items carry numbers (blank or invalid price → 0), folders none. */
export function serviceRowOf(d: ServiceDraft) {
  const item = d.type === "item";
  return {
    name: d.name.trim(),
    type: d.type,
    price: item ? numberOr(d.price, 0) : null,
    cost_price: item ? numberOr(d.cost_price, 0) : null,
    sku: orNull(d.sku),
    barcode: orNull(d.barcode),
    tax_included: d.tax_included,
    staff_commission_rate: numberOr(d.staff_commission_rate, 0),
    commissionable: d.commissionable,
    commission_type: d.commission_type || "percent",
    commission_fixed_amount: numberOr(d.commission_fixed_amount, 0),
    sort_order: Math.trunc(numberOr(d.sort_order, 0)),
    parent_id: d.parent_id ?? null,
    image_url: orNull(d.image_url),
    is_hidden: d.is_hidden,
  };
}

/** The stock item linked to a service (its first link), if any: the back-end's answer, else this device's links. */
export async function linkedInventoryOf(shopId: string, serviceId: string): Promise<string | null> {
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.inventoryPosServices.remote().select("inventory_id").eq("shop_id", shopId).eq("pos_service_id", serviceId).limit(1),
      SLOW_MS,
    );
    if (!error) return data?.[0]?.inventory_id ? String(data[0].inventory_id) : null;
  } catch {
    // This device's links answer instead.
  }
  const links = await repositories.inventoryPosServices.where("pos_service_id", serviceId);
  const own = links.find((l) => l.shop_id === shopId && !(l as Record<string, unknown>)._deleted);
  return own ? String(own.inventory_id) : null;
}

/** Updates or inserts the service on the back-end, then replaces its stock link. */
export async function saveService(shopId: string, d: ServiceDraft): Promise<Result<string>> {
  if (!d.name.trim()) return fail("Enter a name.");
  const row = serviceRowOf(d);
  const remote = repositories.posServices.remote();
  const answer = d.id
    ? await remote
        .update({ ...row, updated_at: nowIso() })
        .eq("shop_id", shopId)
        .eq("id", d.id)
        .select()
        .single()
    : await remote
        .insert({ ...row, shop_id: shopId, is_active: true })
        .select()
        .single();
  if (answer.error || !answer.data) return fail(answer.error?.message ?? "The service was not saved.");
  const saved = answer.data as Record<string, unknown>;
  await repositories.posServices.storeSynced([saved], { notify: false });
  const serviceId = String(saved.id);
  const links = repositories.inventoryPosServices.remote();
  const dropped = await links.delete().eq("shop_id", shopId).eq("pos_service_id", serviceId);
  if (dropped.error) return fail(dropped.error.message);
  if (d.type === "item" && d.inventory_id) {
    const linked = await links.insert({ shop_id: shopId, inventory_id: d.inventory_id, pos_service_id: serviceId });
    if (linked.error) return fail(linked.error.message);
    await repositories.inventory.remote().update({ pos_service_id: serviceId }).eq("shop_id", shopId).eq("id", d.inventory_id);
  }
  return ok(d.id ? "POS service updated." : "POS service added.");
}

/** The ids of a service and everything under it. */
export function subtreeOf(nodes: readonly ServiceNode[], id: string | undefined): string[] {
  if (!id) return [];
  const index = indexTileTree(nodes);
  return nodes.filter((n) => n.id === id || index.ancestors(n.id).some((a) => a.id === id)).map((n) => n.id);
}

export type PickerKind = "repair" | "accessory";
export type RepairPickers = Record<PickerKind, string[]>;

export function readRepairPickers(value: unknown): RepairPickers {
  const v = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const list = (x: unknown) => (Array.isArray(x) ? x.filter((e): e is string => typeof e === "string") : []);
  return { repair: list(v.repair), accessory: list(v.accessory) };
}

/** How a picker entry reads: the service's path with its marks, or an old category name to re-link. */
export function pickerEntryLabel(nodes: readonly ServiceNode[], entry: string): { text: string; known: boolean } {
  const index = indexTileTree(nodes);
  const node = index.byId.get(entry);
  if (!node) return { text: `${entry} (name match — re-link)`, known: false };
  const marks = [node.type === "item" ? "(item)" : "", node.is_hidden ? "(hidden)" : ""].filter(Boolean);
  return { text: [index.fullPath(entry), ...marks].join(" "), known: true };
}

/** The pickers after adding `id` to a list (no duplicates), or putting it in place of the entry at `at`. */
export function linkPicker(pickers: RepairPickers, kind: PickerKind, id: string, at?: number): RepairPickers {
  const list = pickers[kind];
  if (at === undefined) return list.includes(id) ? pickers : { ...pickers, [kind]: [...list, id] };
  const next = list.map((e, i) => (i === at ? id : e)).filter((e, i, all) => all.indexOf(e) === i);
  return { ...pickers, [kind]: next };
}

export interface PickerStockItem {
  id: string;
  item_name: string;
  category: string | null;
  image_url: string | null;
}

const stockChoice = (r: Record<string, unknown>): PickerStockItem => ({
  id: String(r.id),
  item_name: String(r.item_name ?? ""),
  category: typeof r.category === "string" ? r.category : null,
  image_url: typeof r.image_url === "string" ? r.image_url : null,
});

/** The stock items the pickers offer, by name: the back-end's, else this device's (deleted items are gone from both). */
export async function loadPickerInventory(shopId: string): Promise<PickerStockItem[]> {
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.inventory.remote().select("id, item_name, category, image_url").eq("shop_id", shopId).order("item_name"),
      SLOW_MS,
    );
    if (error) throw new Error(error.message);
    if (data?.length) return (data as Record<string, unknown>[]).map(stockChoice);
  } catch (err) {
    console.warn("[Settings] Failed to load inventory from Supabase:", errorMessage(err));
  }
  try {
    const local = await repositories.inventory.shopRows(shopId);
    return local.map((r) => stockChoice(r as Record<string, unknown>)).sort((a, b) => a.item_name.localeCompare(b.item_name));
  } catch (err) {
    console.warn("[Settings] Failed to load inventory from local DB:", errorMessage(err));
    return [];
  }
}
