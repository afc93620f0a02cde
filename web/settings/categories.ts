// The one spelling of the accessories category.

export const ACCESSORIES = "Accessories";

export function isAccessoriesCategory(name: unknown): boolean {
  if (typeof name !== "string") return false;
  const t = name.trim().toLowerCase();
  return t === "accessory" || t === "accessories";
}

export function normalizeCategory(name: string): string {
  return isAccessoriesCategory(name) ? ACCESSORIES : (name ?? "").trim();
}

export function normalizeCategoryOrDefault(name: string | null | undefined): string {
  const n = normalizeCategory(name ?? "");
  return n === "" ? ACCESSORIES : n;
}

export function sameCategory(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  const x = normalizeCategory(a).toLowerCase();
  const y = normalizeCategory(b).toLowerCase();
  return x !== "" && x === y;
}

/** Normalises each entry, keeps empty ones, and keeps only the first accessories entry. */
export function normalizeCategoryList(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  let seenAccessories = false;
  for (const item of list) {
    const text = typeof item === "string" ? item : String(item ?? "");
    if (isAccessoriesCategory(text)) {
      if (seenAccessories) continue;
      seenAccessories = true;
      out.push(ACCESSORIES);
    } else {
      out.push(text.trim());
    }
  }
  return out;
}
