// One row type per table: the generated schema (`backendTypes.ts`) with the
// shapes this application keeps in its JSON columns merged over it, once. The
// typed client, the local stores and every area read rows as `Tables<"x">`; a
// column a migration adds reaches them all when the types are generated again.
import type { BackendTable, Database as GeneratedDatabase } from "./backendTypes";

/** A line of a stored sale, refund, exchange or repair payment, as receipts and refunds read it. */
export interface TransactionLine {
  id?: string | number;
  name?: string;
  barcode?: string | null;
  qty?: number;
  unit_price?: number;
  line_total?: number;
  tax_included?: boolean;
  hide_price?: boolean;
  display_amount?: number;
  line_role?: string;
  line_kind?: string;
  note?: string;
  repair_id?: string | null;
  /** A repair part's key on its ticket (the stock item's id, or "pos:" and the tile's), kept when it is paid at the till. */
  inventory_id?: string | null;
  source?: string;
  cost_price?: number | null;
  category?: string | null;
  stock_disposition?: string;
  line_discount_type?: string | null;
  line_discount_value?: number | null;
}

export interface CustomerContact {
  label: string;
  value: string;
  type: "phone" | "email";
}

/** A JSON column holding an object of named values, read key by key where it is used. */
type JsonObject = Record<string, unknown>;

/**
 * The shapes of the JSON columns, by table. Columns not listed here (the shop
 * settings' layouts and lists, repair items, audit values) stay `Json`: their
 * readers check each value, since older rows hold older forms.
 */
interface JsonColumns {
  customers: { contacts: CustomerContact[] | null };
  inventory: { custom_metadata: JsonObject | null };
  inventory_audit_log: { old_values: JsonObject | null; new_values: JsonObject | null; changed_fields: string[] | null };
  payment_gateways: { config: JsonObject | null };
  platform_email_templates: { variables: string[] | null };
  promo_codes: { applies_to: string[] | null };
  repair_drafts: { draft_data: JsonObject | null };
  repairs: { custom_metadata: JsonObject | null; extras: JsonObject | null; intake_checklist: JsonObject | null };
  staff: { working_days: number[] | null };
  staff_weekly_rest_days: { working_days: number[] | null };
  transactions: { items: TransactionLine[] | null; payment_details: JsonObject | null };
}

type Generated = GeneratedDatabase["pos"]["Tables"];

/** Every table's declared JSON shapes (none for most). */
type ShapesOf = { [T in keyof Generated]: T extends keyof JsonColumns ? JsonColumns[T] : Record<never, never> };

/** The columns of `R`, those named in `J` of the shape given there (optional columns stay optional). */
type Shaped<R, J> = { [K in keyof R]: K extends keyof J ? J[K] : R[K] };

type MergedTables = {
  [T in keyof Generated]: {
    Row: Shaped<Generated[T]["Row"], ShapesOf[T]>;
    Insert: Shaped<Generated[T]["Insert"], ShapesOf[T]>;
    Update: Shaped<Generated[T]["Update"], ShapesOf[T]>;
    Relationships: Generated[T]["Relationships"];
  };
};

/** The schema the back-end client is typed by. */
export type Database = { pos: Omit<GeneratedDatabase["pos"], "Tables"> & { Tables: MergedTables } };

export type Tables<T extends BackendTable> = MergedTables[T]["Row"];
export type TablesInsert<T extends BackendTable> = MergedTables[T]["Insert"];
export type TablesUpdate<T extends BackendTable> = MergedTables[T]["Update"];
