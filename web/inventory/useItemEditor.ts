// The item form of the stock page: the item being added or edited, its POS
// folders, its delivery batches, and the stock added or taken away while it is
// open. Every save goes through `after`, which tells the outcome and reads the
// list again.
import { useState } from "react";
import type { StockItem } from "../stock/catalogue";
import type { StockBatch } from "../stock/stockBatches";
import { getInventoryTileIds } from "../stock/tileLinks";
import { formOfItem, saveInventoryItem, type ItemForm } from "./itemSave";
import { addStock, removeStock, syncBatchesToCount, type StockContext } from "./stockMovements";
import type { InventoryRow } from "./inventoryList";
import type { Result } from "../shared/result";

export type SaveOutcome = Result<{ message: string } | string>;

const NO_MOVEMENT = { reason: "", quantity: "", batchCost: "", newListPrice: "", batchSupplier: "" };
const NO_REMOVAL = { reason: "", quantity: "" };

export function useItemEditor(
  ctx: StockContext | null,
  rows: readonly InventoryRow[],
  categories: string[],
  after: (result: SaveOutcome) => Promise<boolean>,
) {
  const [form, setForm] = useState<ItemForm | null>(null);
  const [editing, setEditing] = useState<StockItem | null>(null);
  const [movement, setMovement] = useState(NO_MOVEMENT);
  const [removal, setRemoval] = useState(NO_REMOVAL);
  const [batches, setBatches] = useState<{ itemId: string; rows: StockBatch[] } | null>(null);

  // Shown only while the same item is still open.
  const loadBatches = async (item: StockItem) => {
    if (!ctx) return;
    const found = await syncBatchesToCount(ctx.shopId, item.id);
    setBatches({ itemId: item.id, rows: found });
  };
  const open = async (item: StockItem) => {
    if (!ctx) return;
    setEditing(item);
    setForm(formOfItem(item));
    const linked = await getInventoryTileIds(ctx.shopId, item.id);
    setForm((f) => (f ? { ...f, folders: linked } : f));
    await loadBatches(item);
  };
  const startNew = (fresh: ItemForm) => {
    setEditing(null);
    setForm(fresh);
  };
  const close = () => {
    setBatches(null);
    setEditing(null);
    setForm(null);
  };
  const set = (patch: Partial<ItemForm>) => setForm((f) => (f ? { ...f, ...patch } : f));

  const save = async () => {
    if (!form || !ctx) return;
    if (await after(await saveInventoryItem({ shopId: ctx.shopId, staff: ctx.staff, items: rows, categories }, form, editing))) close();
  };
  const currentEditing = editing ? (rows.find((r) => r.id === editing.id) ?? editing) : null;

  // The first photo attached becomes the item's picture unless it already has one.
  const photosChanged = (photos: readonly { url: string | null }[]) => {
    const first = photos.find((p) => p.url)?.url;
    if (first) setForm((f) => (f && !f.image_url ? { ...f, image_url: first } : f));
  };

  const onAddStock = async () => {
    if (!currentEditing || !ctx) return;
    if (await after(await addStock(ctx, currentEditing, { ...movement, wasUntracked: form?.untracked }))) setMovement(NO_MOVEMENT);
    await loadBatches(currentEditing);
  };
  const onRemoveStock = async () => {
    if (!currentEditing || !ctx) return;
    if (await after(await removeStock(ctx, currentEditing, removal))) setRemoval(NO_REMOVAL);
    await loadBatches(currentEditing);
  };

  return {
    form,
    editing,
    currentEditing,
    movement,
    setMovement,
    removal,
    setRemoval,
    batches,
    open,
    startNew,
    close,
    set,
    save,
    photosChanged,
    onAddStock,
    onRemoveStock,
  };
}

export type ItemEditor = ReturnType<typeof useItemEditor>;
