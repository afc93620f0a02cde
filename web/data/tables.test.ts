import { BACKEND_COLUMNS } from "./backendTypes";
import { BOOKKEEPING_FIELDS, TABLES, backendTableName, localStoreName, schemaOfVersion, type TableDeclaration } from "./tables";

const declared = TABLES as readonly TableDeclaration[];

describe("table registry", () => {
  it("keeps the stores and indexes that databases on users' machines were created with", () => {
    // Changing any of these strings without a new schema version breaks opening an existing database.
    expect(schemaOfVersion(10)).toEqual({
      customers: "id, shop_id, name, mobile, email, _syncStatus, _modifiedAt",
      repairs: "id, shop_id, customer_id, status, ticket_number, staff_id, _syncStatus, _modifiedAt, [shop_id+status]",
      repairDrafts: "id, shop_id, user_id, created_at, _syncStatus, _modifiedAt, [shop_id+created_at]",
      inventory: "id, shop_id, barcode, item_name, category, stock_level, _syncStatus, _modifiedAt",
      transactions: "id, shop_id, type, receipt_number, staff_id, repair_id, _syncStatus, _modifiedAt, [shop_id+created_at]",
      staff: "id, shop_id, name, role, is_active, _syncStatus, _modifiedAt",
      posServices: "id, shop_id, parent_id, type, sort_order, is_active, _syncStatus, _modifiedAt",
      shopSettings: "id, shop_id, _syncStatus, _modifiedAt",
      stockBatches: "id, shop_id, inventory_id, received_at, _syncStatus, _modifiedAt, [inventory_id+received_at]",
      stockAuditLog: "id, shop_id, inventory_id, created_at, source, _syncStatus, _modifiedAt",
      syncQueue: "id, table, operation, recordId, createdAt",
      syncMeta: "table",
      promoCodes: "id, shop_id, code, enabled, _syncStatus, _modifiedAt",
      paymentGateways: "id, shop_id, provider, enabled, _syncStatus, _modifiedAt",
      paymentTerminals: "id, shop_id, gateway_id, terminal_id, status, _syncStatus, _modifiedAt",
      pendingPhotos: "id, shop_id, repair_id, bucket, createdAt, attempts",
      emailQueue: "id, shop_id, purpose, created_at, attempts",
      dailySales: "id, shop_id, sale_date, _modifiedAt",
    });
    expect(Object.keys(schemaOfVersion(11))).toEqual([...Object.keys(schemaOfVersion(10)), "inventoryPosServices"]);
    expect(schemaOfVersion(12).repairs).toBe(schemaOfVersion(10).repairs);
    expect(schemaOfVersion(13).repairs).toBe(`${schemaOfVersion(12).repairs}, [shop_id+created_at]`);
    expect(schemaOfVersion(14).customers).toBe(`${schemaOfVersion(13).customers}, [shop_id+last_visit]`);
    expect(schemaOfVersion(14).inventory).toBe(`${schemaOfVersion(13).inventory}, [shop_id+item_name]`);
  });

  it("names only back-end tables and columns that the schema has", () => {
    for (const t of declared) {
      if (!t.backend) continue;
      const columns = BACKEND_COLUMNS[t.backend];
      expect(columns, t.store).toBeDefined();
      const indexed = t.indexes
        .split(",")
        .flatMap((part) => part.replace(/[[\]]/g, "").split("+"))
        .map((c) => c.trim())
        .filter((c) => c && !(BOOKKEEPING_FIELDS as readonly string[]).includes(c) && c !== "id");
      for (const c of indexed) expect(columns, `${t.store}.${c}`).toContain(c);
      for (const c of [...(t.writeOnly ?? []), ...(t.deltas ?? []).map((d) => d.absolute)]) {
        expect(columns, `${t.store}.${c}`).toContain(c);
      }
      if (t.changeTime) expect(columns, `${t.store}.${t.changeTime}`).toContain(t.changeTime);
    }
  });

  it("maps store names and queue aliases both ways", () => {
    expect([
      backendTableName("posServices"),
      backendTableName("customers"),
      backendTableName("dailySales"),
      backendTableName("other"),
    ]).toEqual(["pos_services", "customers", "v_daily_sales", "other"]);
    expect([localStoreName("inventory_pos_services"), localStoreName("repairs"), localStoreName("x")]).toEqual([
      "inventoryPosServices",
      "repairs",
      "x",
    ]);
  });
});
