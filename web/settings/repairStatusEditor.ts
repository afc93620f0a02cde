// The Shop tab's repair status editor: keys made from labels, adding, removing and ordering
// statuses, and the prompt's rows after a till payment.
import { DEFAULT_REPAIR_STATUSES, type RepairStatus } from "./repairStatuses";

export const STATUS_COLOR_NAMES = [
  "Blue",
  "Yellow",
  "Orange",
  "Indigo",
  "Emerald",
  "Cyan",
  "Teal",
  "Red",
  "Purple",
  "Pink",
  "Gray",
] as const;

/** The style classes of a colour name ("blue" → its badge classes). */
export function statusColorClass(name: string): string {
  const c = name.toLowerCase();
  return `bg-${c}-100 text-${c}-800 border-${c}-400 dark:bg-${c}-900/40 dark:text-${c}-300 dark:border-${c}-600`;
}

/** A stored colour as the editor's choice: class strings as they are, a bare name as its classes. */
export function colorChoiceOf(stored: string): string {
  return stored.includes("bg-") ? stored : statusColorClass(stored || "gray");
}

/** The key a label gives the status at `index`; a key already used by another row gets "_" and the row's number. */
function keyForLabel(label: string, index: number, statuses: readonly RepairStatus[], now: () => number = Date.now): string {
  const base =
    label
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "_")
      .replace(/^_+|_+$/g, "") || `status_${now()}`;
  return statuses.some((s, i) => i !== index && s.key === base) ? `${base}_${index + 1}` : base;
}

export function relabelStatus(
  statuses: readonly RepairStatus[],
  index: number,
  label: string,
  now: () => number = Date.now,
): RepairStatus[] {
  return statuses.map((s, i) => (i === index ? { ...s, label, key: keyForLabel(label, index, statuses, now) } : s));
}

export function addStatus(statuses: readonly RepairStatus[], now: () => number = Date.now): RepairStatus[] {
  const orange = statusColorClass("orange");
  if (!statuses.some((s) => s.key === "parts_to_order"))
    return [...statuses, { key: "parts_to_order", label: "Parts to order", color: orange }];
  return [...statuses, { key: `status_${now()}`, label: "New status", color: orange }];
}

/** Removes a status; the last one stays (null tells the page to say so). */
export function removeStatus(statuses: readonly RepairStatus[], index: number): RepairStatus[] | null {
  if (statuses.length <= 1) return null;
  return statuses.filter((_, i) => i !== index);
}

export function moveStatus<T>(list: readonly T[], index: number, direction: -1 | 1): T[] {
  const to = index + direction;
  if (to < 0 || to >= list.length) return [...list];
  const next = [...list];
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}

export function defaultStatuses(): RepairStatus[] {
  return DEFAULT_REPAIR_STATUSES.map((s) => ({ ...s, color: statusColorClass(s.color) }));
}

/** The prompt's rows: its stored keys first, in order, then the shop's other statuses. */
export function promptRows(
  statuses: readonly RepairStatus[],
  storedKeys: readonly string[],
): { status: RepairStatus; included: boolean }[] {
  const byKey = new Map(statuses.map((s) => [s.key, s]));
  const first = storedKeys.filter((k) => byKey.has(k)).map((k) => ({ status: byKey.get(k)!, included: true }));
  const rest = statuses.filter((s) => !storedKeys.includes(s.key)).map((status) => ({ status, included: false }));
  return [...first, ...rest];
}

/** The list the editor starts from: the stored statuses as they are, or the defaults when none are stored. */
export function editorStatuses(stored: unknown): RepairStatus[] {
  const list = Array.isArray(stored)
    ? stored
        .filter((s): s is Record<string, unknown> => !!s && typeof s === "object" && typeof (s as { key?: unknown }).key === "string")
        .map((s) => ({
          key: String(s.key),
          label: typeof s.label === "string" ? s.label : String(s.key),
          color: typeof s.color === "string" ? s.color : "gray",
        }))
    : [];
  return list.length > 0 ? list : defaultStatuses();
}
