import { beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_NIIMBOT_SETTINGS, niimbotLayout, readNiimbotSettings, saveNiimbotSettings, stepContentScale } from "./niimbotLayout";

const KEY = "halvorine-pos-niimbot-settings";

describe("the Niimbot label layout", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["nothing stored", null, DEFAULT_NIIMBOT_SETTINGS],
    ["unreadable JSON", "{", DEFAULT_NIIMBOT_SETTINGS],
    [
      "a scale of 2 and an offset of 120",
      JSON.stringify({ contentScale: 2, offsets: { nameY: 120, priceY: -5 } }),
      { contentScale: 1, offsets: { nameY: 95, barcodeY: 22, priceY: 0, skuY: 72 } },
    ],
    ["a scale of 0.1", JSON.stringify({ contentScale: 0.1 }), { ...DEFAULT_NIIMBOT_SETTINGS, contentScale: 0.3 }],
  ])("reads %s as its limits and defaults", (_, stored, settings) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(readNiimbotSettings()).toEqual(settings);
  });

  it("keeps what it stores, and steps the scale by 10 % between 30 and 100 %", () => {
    const s = { contentScale: 0.7, offsets: { nameY: 5, barcodeY: 30, priceY: 80, skuY: 60 } };
    saveNiimbotSettings(s);
    expect(readNiimbotSettings()).toEqual(s);
    expect([stepContentScale(0.7, true), stepContentScale(0.3, false), stepContentScale(1, true)]).toEqual([0.8, 0.3, 1]);
  });

  it("lays a 50 × 30 mm label out in dots at 203 dpi, the SKU only when given", () => {
    const item = { name: "iPhone 15 Pro Max", barcode: "123456789012", price: "£1,199.00" };
    const { W, H, parts } = niimbotLayout(item, 50, 30, { ...DEFAULT_NIIMBOT_SETTINGS, contentScale: 0.5 });
    expect([W, H]).toEqual([400, 240]);
    expect(parts).toEqual([
      { kind: "text", text: item.name, x: 20, y: 19, sizePt: 11, bold: true },
      { kind: "barcode", code: "123456789012", x: 115, y: 53, width: 170, height: 42 },
      { kind: "text", text: "£1,199.00", x: 20, y: 173, sizePt: 12, bold: true },
    ]);
    expect(niimbotLayout({ ...item, sku: "DEMO-001" }, 50, 30, DEFAULT_NIIMBOT_SETTINGS).parts.at(-1)).toEqual({
      kind: "text",
      text: "SKU: DEMO-001",
      x: 220,
      y: 173,
      sizePt: 8,
      bold: false,
    });
  });
});
