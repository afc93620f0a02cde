// How long the stock list takes to filter 20,000 items for one keystroke, and
// a 2,000-row import offline (stored with its queue entries).
import "fake-indexeddb/auto";
import { bench, describe } from "vitest";
import { db } from "../data/testing/storage";
import { writeCsv } from "../shared/csv";
import type { StockItem } from "../stock/catalogue";
import { importInventoryCsv } from "./inventoryCsv";
import { filterInventory, NO_FILTERS, sortInventory, withSupplierExtras } from "./inventoryList";

const words = ["screen", "battery", "case", "cable", "charger", "glass", "iphone", "galaxy", "pixel", "refurb"];
const items: StockItem[] = Array.from({ length: 20_000 }, (_, i) => ({
  id: `i${i}`,
  shop_id: "s",
  item_name: `${words[i % 10]} ${words[(i * 7) % 10]} ${i}`,
  barcode: String(5_000_000_000_000 + i),
  category: i % 3 ? "Part" : "Accessories",
  cost_price: i % 50,
  retail_price: i % 90,
  stock_level: i % 12,
  low_stock_threshold: 5,
  supplier_name: `Supplier ${i % 40}`,
  description: `Model ${i % 300}`,
}));
const rows = withSupplierExtras(items, []);
const sorted = sortInventory(rows, "item_name", true);
// Every run imports new barcodes, so each row is created, never refused as a duplicate.
const files = Array.from({ length: 12 }, (_, run) =>
  writeCsv(
    ["item_name", "barcode", "stock_level"],
    Array.from({ length: 2_000 }, (_, i) => [`Imported ${i}`, `IMP-${run}-${i}`, i % 9]),
  ),
);
let run = 0;

describe("inventory list, 20,000 items", () => {
  bench("one keystroke: filter and sort", () => {
    sortInventory(filterInventory(rows, { ...NO_FILTERS, search: "iphone glass 12" }), "item_name", true);
  });
  bench("one keystroke: filter the list sorted once, as the page does", () => {
    filterInventory(sorted, { ...NO_FILTERS, search: "iphone glass 12" });
  });
  bench("first keystroke, most items match: filter and sort", () => {
    sortInventory(filterInventory(rows, { ...NO_FILTERS, search: "c" }), "item_name", true);
  });
  bench("first keystroke, most items match: filter the list sorted once", () => {
    filterInventory(sorted, { ...NO_FILTERS, search: "c" });
  });
});

describe("inventory import", () => {
  bench(
    "2,000 rows offline",
    async () => {
      const result = await importInventoryCsv("s", files[run++ % files.length]);
      if (!result.ok || result.value.created !== 2_000) throw new Error(result.ok ? result.value.message : result.error);
    },
    {
      iterations: 3,
      warmupIterations: 0,
      setup: async () => {
        Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });
        console.log = () => undefined;
        await db.open();
      },
    },
  );
});
