// How long the text of a stock item and a customer may be. The back-end holds the same bounds
// (backend/schema/0090_text_length_bounds.sql); an import refuses a row over them, naming the cell.
export const TEXT_LIMITS = {
  inventory: {
    item_name: 200,
    barcode: 128,
    category: 100,
    condition: 50,
    supplier_name: 200,
    supplier_sku: 100,
    description: 5000,
  },
  customers: {
    first_name: 100,
    last_name: 100,
    name: 201,
    mobile: 50,
    email: 254,
    address: 500,
    city: 100,
    postcode: 20,
  },
} as const;

/** Characters as the back-end counts them (code points), without spelling out a huge text. */
function lengthOver(text: string, most: number): boolean {
  if (text.length <= most) return false;
  if (text.length > 2 * most) return true;
  return [...text].length > most;
}

/** Why a record's first over-long cell refuses it ("barcode is longer than 128 characters"), else null. */
export function overLongCell(table: keyof typeof TEXT_LIMITS, record: Readonly<Record<string, string | null | undefined>>): string | null {
  for (const [column, most] of Object.entries(TEXT_LIMITS[table])) {
    const value = record[column];
    if (typeof value === "string" && lengthOver(value.trim(), most)) return `${column} is longer than ${most} characters`;
  }
  return null;
}
