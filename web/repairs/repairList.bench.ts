// How long the repair list takes to find and order 20,000 repairs for one search keystroke.
import { bench, describe } from "vitest";
import { DEFAULT_SORT, filterRepairs, NO_FILTERS, sortRepairs } from "./repairList";
import type { Repair } from "./repairRecord";

const FIRST = [
  "Amelia",
  "Oliver",
  "Isla",
  "George",
  "Ava",
  "Harry",
  "Mia",
  "Noah",
  "Sophie",
  "Jack",
  "Grace",
  "Leo",
  "Freya",
  "Oscar",
  "Lily",
  "Arthur",
];
const LAST = [
  "Smith",
  "Jones",
  "Taylor",
  "Brown",
  "Williams",
  "Wilson",
  "Evans",
  "Thomas",
  "Roberts",
  "Walker",
  "Wright",
  "Hughes",
  "Green",
  "Hall",
];
const DEVICES = [
  ["Apple", "iPhone 13"],
  ["Samsung", "Galaxy S21"],
  ["Google", "Pixel 7"],
  ["Motorola", "Moto G54"],
];
const day = Date.UTC(2025, 0, 1);
const repairs = Array.from({ length: 20_000 }, (_, i) => {
  const at = new Date(day + i * 1_700_000).toISOString();
  return {
    id: `r${i}`,
    shop_id: "s",
    ticket_number: `TKT-${String(100000 + i).slice(-6)}-${(i % 65536).toString(16).padStart(4, "0")}`,
    customer_first_name: FIRST[i % 16],
    customer_last_name: LAST[(i * 7) % 14],
    mobile: `07700${String(900000 + i).slice(-6)}`,
    imei: String(350000000000000 + i * 37),
    device_make: DEVICES[i % 4][0],
    device_model: DEVICES[i % 4][1],
    status: "booked_in",
    created_at: at,
    updated_at: at,
  } as Repair;
});
const sorted = sortRepairs(repairs, DEFAULT_SORT);

describe("repair list, 20,000 repairs, one keystroke", () => {
  bench("filter, then sort the matches", () => {
    sortRepairs(filterRepairs(repairs, { ...NO_FILTERS, search: "a" }), DEFAULT_SORT);
  });
  bench("filter the list sorted once", () => {
    filterRepairs(sorted, { ...NO_FILTERS, search: "a" });
  });
  bench("filter, narrow text", () => {
    filterRepairs(sorted, { ...NO_FILTERS, search: "amelia sm" });
  });
});
