// What a tile's options menu and the grid's background menu offer.
import type { Tile } from "../../stock/catalogue";

export type TileMenuAction =
  | "add-to-basket"
  | "add-product-here"
  | "open"
  | "link-to-inventory"
  | "options"
  | "move-up"
  | "move-down"
  | "remove"
  | "link-existing"
  | "add-folder";

export interface MenuEntry {
  action: TileMenuAction;
  label: string;
  glyph: string;
}

const ENTRY: Record<TileMenuAction, Omit<MenuEntry, "action">> = {
  "add-to-basket": { label: " Add to Basket", glyph: "+" },
  "add-product-here": { label: " Add Product Here", glyph: "⊕" },
  open: { label: " Open", glyph: "›" },
  "link-to-inventory": { label: " Link to Inventory", glyph: "↔" },
  options: { label: "Options", glyph: "✎" },
  "move-up": { label: " Move Up", glyph: "↑" },
  "move-down": { label: " Move Down", glyph: "↓" },
  remove: { label: " Remove", glyph: "✕" },
  "link-existing": { label: " Link Existing Product", glyph: "↔" },
  "add-folder": { label: " Add Category / Folder", glyph: "▣" },
};

function entry(action: TileMenuAction, label?: string): MenuEntry {
  return { action, ...ENTRY[action], ...(label ? { label } : {}) };
}

export interface TileMenuContext {
  /** Catalogue rights at the till. */
  rights: boolean;
  /** The tiles are in the shop's own order and shown as a folder (not search results). */
  canReorder: boolean;
  /** Where the tile stands among the tiles shown. */
  isFirst: boolean;
  isLast: boolean;
}

/** The options of one tile; without catalogue rights only adding it or opening it. */
export function tileMenuEntries(tile: Pick<Tile, "type">, ctx: TileMenuContext): MenuEntry[] {
  const folder = tile.type === "folder";
  const out: MenuEntry[] = [];
  if (!folder) out.push(entry("add-to-basket"));
  if (ctx.rights) out.push(entry("add-product-here"));
  if (folder) out.push(entry("open"));
  if (!ctx.rights) return out;
  if (!folder) out.push(entry("link-to-inventory"));
  out.push(entry("options", folder ? "Folder options" : "Options"));
  if (ctx.canReorder && !ctx.isFirst) out.push(entry("move-up"));
  if (ctx.canReorder && !ctx.isLast) out.push(entry("move-down"));
  out.push(entry("remove"));
  return out;
}

/** The grid background's options: nothing without catalogue rights. */
export function backgroundMenuEntries(rights: boolean): MenuEntry[] {
  return rights ? [entry("add-product-here"), entry("link-existing"), entry("add-folder")] : [];
}
