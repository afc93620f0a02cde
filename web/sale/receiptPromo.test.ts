import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { enrichReceiptDataWithQrAndPromo } from "./receiptData";
import {
  attachSaleReceiptPromo,
  createCustomPromo,
  generatePromoCode,
  promoLink,
  receiptPromoBlock,
  resolvePromoPosition,
  type PromoCodeRow,
} from "./receiptPromo";

const SHOP = "shop-a";
const template: PromoCodeRow = {
  id: "tpl",
  shop_id: SHOP,
  code: "TEMPLATE",
  type: "percent",
  value: 10,
  enabled: true,
  auto_generate_on_sale: true,
  receipt_message: "10% off next time",
  receipt_layout_position: "after_items",
  barcode_format: "QR",
  valid_until: null,
};

beforeEach(async () => {
  await Promise.all([db.promoCodes.clear(), db.transactions.clear(), db.syncQueue.clear()]);
});

describe("the receipt promo block", () => {
  it.each([
    ["https://fix.example/", "A B", "https://fix.example/promo?code=A%20B"],
    ["  https://fix.example  ", "SAVE10", "https://fix.example/promo?code=SAVE10"],
    ["", "SAVE10", "SAVE10"],
  ])("links %j with %s to %s", (site, code, link) => {
    expect(promoLink(code, site)).toBe(link);
  });

  it.each([
    ["after_footer", "before_items", "after_footer"],
    ["middle", "before_items", "before_items"],
    [null, "nowhere", "after_totals"],
  ])("places %s (default %s) at %s", (own, fallback, where) => {
    expect(resolvePromoPosition({ receipt_layout_position: own }, fallback)).toBe(where);
  });

  it("prints a QR for QR codes and the code as a barcode otherwise", async () => {
    const qr = await receiptPromoBlock(template, { website: "https://fix.example" });
    expect(qr.promoCodeData).toMatchObject({ code: "TEMPLATE", message: "10% off next time" });
    expect(qr.promoCodeData.qrCodeDataUrl).toMatch(/^data:image\/png;base64,/);
    expect(qr.promoLayoutPosition).toBe("after_items");
    const bar = await receiptPromoBlock(
      { ...template, barcode_format: "CODE128", receipt_message: null, receipt_layout_position: null },
      { receipt_promo_default_position: "after_footer" },
    );
    expect(bar).toEqual({
      promoCodeData: { code: "TEMPLATE", message: "Use code TEMPLATE for your next discount!", barcodeData: "TEMPLATE" },
      promoLayoutPosition: "after_footer",
    });
  });

  it("makes eight-character codes without look-alike characters", () => {
    for (let i = 0; i < 50; i++) expect(generatePromoCode()).toMatch(/^[A-HJ-NP-Z2-9]{8}$/);
  });
});

describe("the promo printed after a sale", () => {
  it("copies the shop's template code, records it on the sale and prints it", async () => {
    await seedTable("promoCodes").put({ ...template, _syncStatus: "synced" });
    await seedTable("transactions").put({ id: "t1", shop_id: SHOP, type: "sale" });
    const printed = await attachSaleReceiptPromo({ shopId: SHOP, transactionIds: ["t1"], persisted: Promise.resolve() });
    expect(printed).toMatchObject({
      type: "percent",
      value: 10,
      max_uses: 1,
      uses_count: 0,
      generate_unique_per_sale: true,
      auto_generate_on_sale: false,
    });
    expect(printed!.code).not.toBe("TEMPLATE");
    expect(Date.parse(printed!.valid_until!) - Date.now()).toBeGreaterThan(29 * 86_400_000);
    expect(await db.transactions.get("t1")).toMatchObject({ receipt_promo_code_id: printed!.id, _syncStatus: "pending" });
    const queued = await db.syncQueue.toArray();
    expect(queued.map((e) => `${e.table}:${e.operation}`).sort()).toEqual(["promoCodes:insert", "transactions:update"]);

    const data = await enrichReceiptDataWithQrAndPromo({ title: "RECEIPT" }, {}, null, printed!.id);
    expect(data.promoCodeData?.code).toBe(printed!.code);
    expect(data.promoLayoutPosition).toBe("after_items");
  });

  it("makes no copy when a promo was applied, and never prints the code the sale redeemed", async () => {
    await seedTable("promoCodes").put({ ...template });
    const applied = { ...template, id: "p1", code: "SAVE10", auto_generate_on_sale: false, show_on_receipt: false };
    for (const redeemed of [applied, { ...applied, show_on_receipt: true }]) {
      expect(
        await attachSaleReceiptPromo({ shopId: SHOP, transactionIds: [], persisted: Promise.resolve(), appliedPromo: redeemed }),
      ).toBeNull();
      // Not even when it was also chosen as the receipt's promo.
      expect(
        await attachSaleReceiptPromo({
          shopId: SHOP,
          transactionIds: [],
          persisted: Promise.resolve(),
          appliedPromo: redeemed,
          receiptPromo: redeemed,
        }),
      ).toBeNull();
    }
    expect(await db.promoCodes.count()).toBe(1);
    // A stored sale whose receipt promo is the code it redeemed reprints without it.
    await seedTable("promoCodes").put({ ...applied, shop_id: SHOP });
    const reprint = await enrichReceiptDataWithQrAndPromo({ title: "RECEIPT" }, {}, null, "p1", "p1");
    expect(reprint.promoCodeData).toBeUndefined();
  });
});

describe("the checkout's custom next-visit code", () => {
  it.each([
    ["percent", "10", 10],
    ["percent", "7,5", 7.5],
    ["percent", "", undefined],
    ["percent", "0", undefined],
    ["fixed", "10", undefined],
  ] as const)("a %s code with max discount %j keeps %j", async (type, maxDiscountText, kept) => {
    const row = await createCustomPromo(
      { type, valueText: "20", minOrderText: "50", daysText: "30", message: "", position: "after_totals", maxDiscountText },
      SHOP,
      null,
    );
    expect(row?.max_discount).toBe(kept);
    expect((await db.promoCodes.get(row!.id))?.max_discount).toBe(kept);
  });
});
