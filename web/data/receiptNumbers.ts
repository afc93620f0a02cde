// Receipt numbers that no other sale of the shop carries: "RCP-", the date,
// "-", then the two hex digits of the till that sells (tillNumber.ts) and four
// of the sale's id. Two tills of a shop never share their two digits, so their
// numbers always differ, offline or not; the till checks its own against the
// sales it holds, and where four digits of the id repeat one of them it takes
// the next four of the id. The number keeps one length, so its barcode always
// fits a 58 mm receipt, and the number printed is the number stored: nothing
// renumbers a sale later.
import { generateUuid } from "../shared/ids";
import { db, rowsWhereAnyOf } from "./db";
import { tillCode } from "./tillNumber";

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** "RCP-yymmdd-tthhhh": the local date, the till's two digits and four hex digits of `hex` from `at`. */
function tillReceiptNumber(till: string, hex: string, now: Date, at = 0): string {
  const date = `${two(now.getFullYear() % 100)}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  return `RCP-${date}-${till}${hex.slice(at, at + 4)}`;
}

function hexOf(id: string): string {
  const hex = id.replace(/-/g, "").toLowerCase();
  return /^[0-9a-f]{32}$/.test(hex) ? hex : generateUuid().replace(/-/g, "");
}

/** The numbers a new sale with this id may take, in order of preference. */
function receiptCandidates(till: string, id: string, now: Date): string[] {
  // The id's own digits first; should all eight of its windows be taken, a fresh id's.
  const hexes = [hexOf(id), generateUuid().replace(/-/g, "")];
  const out: string[] = [];
  for (const hex of hexes) for (let at = 0; at + 4 <= hex.length; at += 4) out.push(tillReceiptNumber(till, hex, now, at));
  return [...new Set(out)];
}

/** A sale this device holds, as far as its receipt number goes. */
export interface NumberedSale {
  id?: unknown;
  shop_id?: unknown;
  receipt_number?: unknown;
}

function usedNumbers(shopId: string, ids: readonly string[], known: readonly NumberedSale[]): Set<string> {
  const own = new Set(ids);
  const used = new Set<string>();
  for (const row of known) if (row.shop_id === shopId && !own.has(String(row.id))) used.add(String(row.receipt_number));
  return used;
}

/**
 * Picks each new sale's number: the first candidate that no other sale of the
 * shop among `known` carries and that no earlier sale of the batch took.
 */
export function chooseReceiptNumbers(
  shopId: string,
  candidates: readonly string[][],
  ids: readonly string[],
  known: readonly NumberedSale[],
): string[] {
  const used = usedNumbers(shopId, ids, known);
  return candidates.map((list) => {
    const free = list.find((n) => !used.has(n)) ?? list[list.length - 1];
    used.add(free);
    return free;
  });
}

/** Which sales of the batch cannot have their first candidate: `known` holds it, or an earlier one of the batch. */
export function firstChoicesTaken(
  shopId: string,
  candidates: readonly string[][],
  ids: readonly string[],
  known: readonly NumberedSale[],
): boolean[] {
  const used = usedNumbers(shopId, ids, known);
  return candidates.map((list) => {
    const taken = used.has(list[0]);
    used.add(list[0]);
    return taken;
  });
}

/** The candidates of a batch of new sales of this till, for the shop. */
export function batchCandidates(shopId: string, ids: readonly string[], now: Date = new Date()): string[][] {
  const till = tillCode(shopId);
  return ids.map((id) => receiptCandidates(till, id, now));
}

/** The receipt numbers for new sales with these ids, checked against this device's sales only. */
export async function uniqueReceiptNumbers(shopId: string, ids: readonly string[], now: Date = new Date()): Promise<string[]> {
  const candidates = batchCandidates(shopId, ids, now);
  const known = await rowsWhereAnyOf(db.transactions, "receipt_number", candidates.flat());
  return chooseReceiptNumbers(shopId, candidates, ids, known);
}
