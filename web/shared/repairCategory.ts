// Whether a category names repair work (labour, services) rather than goods: the
// whole name or its first path segment ("Repair — Screens", "Services | Phones").
const REPAIR_WORDS = new Set([
  "repair",
  "repairs",
  "service",
  "services",
  "labour",
  "labor",
  "repair labour",
  "repair labor",
  "repair service",
]);

const CATEGORY_SEGMENT_SPLIT = /\s*(?:>|›|—|-|\||\/)\s*/;

export function isRepairCategoryName(name: unknown): boolean {
  if (typeof name !== "string") return false;
  const n = name.trim().toLowerCase();
  if (n === "") return false;
  if (REPAIR_WORDS.has(n)) return true;
  return REPAIR_WORDS.has(n.split(CATEGORY_SEGMENT_SPLIT)[0].trim());
}
