import { readStrippedShopSettings, upsertShopSettingsResilient } from "./shopSettingsSave";
import { FakeBackend, installFakeBackend } from "./testing/fakeBackend";

let restore: () => void;
let fake: FakeBackend;

beforeEach(() => {
  localStorage.clear();
  fake = new FakeBackend().table("shop_settings", { columns: ["id", "shop_id", "shop_name", "smtp_host"] });
  restore = installFakeBackend(fake);
});
afterEach(() => restore());

describe("upsertShopSettingsResilient", () => {
  it("saves without the columns the back-end lacks and keeps their values here", async () => {
    const result = await upsertShopSettingsResilient({
      shop_id: "s1",
      shop_name: "Fix It",
      receipt_footer: "Thanks",
      till_layout: { grid: 4 },
      smtp_pass: "secret",
    });
    expect(result.error).toBeNull();
    expect(result.strippedColumns.sort()).toEqual(["receipt_footer", "smtp_pass", "till_layout"]);
    expect(fake.rows("shop_settings")).toEqual([expect.objectContaining({ shop_id: "s1", shop_name: "Fix It" })]);
    localStorage.setItem("halvorine-pos-shop-setting-s1:broken", "{oops");
    expect(readStrippedShopSettings("s1")).toEqual({ receipt_footer: "Thanks", till_layout: { grid: 4 } });
    expect(readStrippedShopSettings("s2")).toEqual({});
  });

  it("gives up after eight missing columns", async () => {
    const row = Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`c${i}`, i]));
    const result = await upsertShopSettingsResilient({ shop_id: "s1", ...row });
    expect(result).toEqual({
      error: "Too many missing database columns while saving settings.",
      strippedColumns: ["c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"],
    });
  });
});
