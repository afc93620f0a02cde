// Which stock item or tile a sold line stands for, read from its id or the item it names.

// A stock item's or tile's uuid, alone or followed by the till's "-<ms>" of a line of its own, or the
// "-<ms>-<5 characters>" of a repair item sold at the till.
const LINE_ID = /^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})(?:-\d+(?:-[0-9a-z]{5})?)?$/i;

/** The stock item or tile id a sold line's id starts with; any other id as it is. */
export function inventoryIdOfLine(id: string | null | undefined): string {
  const text = id ?? "";
  return LINE_ID.exec(text)?.[1] ?? text;
}

/**
 * The stock item a sold stock line takes its units from: the line's `inventory_id`
 * when it names a stock item (a "pos:" tile is none), else the item its id starts with.
 */
export function stockItemIdOfLine(line: { id?: unknown; source?: unknown; inventory_id?: unknown }): string | null {
  if (line.source !== "inventory") return null;
  const named = typeof line.inventory_id === "string" ? line.inventory_id : "";
  if (named && !named.startsWith("pos:")) return named;
  const id = line.id == null ? "" : String(line.id);
  return id ? inventoryIdOfLine(id) : null;
}
