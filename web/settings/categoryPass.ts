// Brings every spelling of the accessories category in a shop's local rows to the
// one spelling. Local data only; nothing is queued, and a failing step is skipped.
import { repositories, type StoreRow } from "../data/storage";
import { ACCESSORIES, isAccessoriesCategory, normalizeCategoryList, normalizeCategoryOrDefault } from "./categories";

type SettingsRecord = StoreRow<"shopSettings">;

const NAMED_FIELDS = new Set(["category", "id", "label", "target_id", "target_name"]);

function fixNested(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(fixNested);
  if (!value || typeof value !== "object") return value;
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value as Record<string, unknown>)) {
    if (key === "categories" && Array.isArray(inner)) out[key] = normalizeCategoryList(inner);
    else if (NAMED_FIELDS.has(key) && isAccessoriesCategory(inner)) out[key] = ACCESSORIES;
    else out[key] = fixNested(inner);
  }
  return out;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

async function step(label: string, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } catch (error) {
    console.warn(`[SettingsProvider] category pass (${label}) skipped:`, error);
  }
}

function fixLines(lines: unknown): unknown {
  if (!Array.isArray(lines)) return lines;
  return lines.map((line) =>
    line && typeof line === "object" && isAccessoriesCategory((line as Record<string, unknown>).category)
      ? { ...(line as Record<string, unknown>), category: ACCESSORIES }
      : line,
  );
}

/** The pass reads whole stores: it holds back while a page's own reads are under way. */
const BACKGROUND = { background: true };

/** Passes running, by shop, and whether another was asked for meanwhile. */
const passes = new Map<string, { again: boolean; done: Promise<void> }>();

/**
 * Brings the shop's local rows to the one accessories spelling. A pass asked for while one runs
 * for the shop runs once more after it (however often it was asked), so passes never overlap.
 */
export function runCategoryPass(shopId: string): Promise<void> {
  const running = passes.get(shopId);
  if (running) {
    running.again = true;
    return running.done;
  }
  const pass = { again: false, done: Promise.resolve() };
  pass.done = (async () => {
    try {
      do {
        pass.again = false;
        await categoryPass(shopId);
      } while (pass.again);
    } finally {
      passes.delete(shopId);
    }
  })();
  passes.set(shopId, pass);
  return pass.done;
}

async function categoryPass(shopId: string): Promise<void> {
  await step("inventory", async () => {
    const rows = await repositories.inventory.shopRows(shopId, BACKGROUND);
    for (const row of rows) {
      const category = normalizeCategoryOrDefault(row.category as string | undefined);
      const meta = row.custom_metadata as Record<string, unknown> | undefined;
      const fixMeta = meta && isAccessoriesCategory(meta.display_category) && meta.display_category !== ACCESSORIES;
      if (category === row.category && !fixMeta) continue;
      await repositories.inventory.patchLocal(row.id, {
        category,
        ...(fixMeta ? { custom_metadata: { ...meta, display_category: ACCESSORIES } } : {}),
      });
    }
  });
  await step("settings", async () => {
    const rows = await repositories.shopSettings.shopRows(shopId, BACKGROUND);
    for (const row of rows) {
      const next: SettingsRecord = { ...row };
      const cats = normalizeCategoryList(row.inventory_categories);
      next.inventory_categories = cats.length > 0 ? cats : [ACCESSORIES];
      if (Array.isArray(row.repair_extras)) {
        next.repair_extras = (row.repair_extras as Record<string, unknown>[]).map((x) =>
          x && isAccessoriesCategory(x.label) ? { ...x, label: ACCESSORIES } : x,
        );
      }
      if (row.commission_bundle_rules) next.commission_bundle_rules = fixNested(row.commission_bundle_rules);
      if (row.staff_leaderboard_columns) next.staff_leaderboard_columns = fixNested(row.staff_leaderboard_columns);
      if (!same(next, row)) await repositories.shopSettings.putLocal(next as typeof row);
    }
  });
  await step("tiles", async () => {
    const tiles = await repositories.posServices.shopRows(shopId, BACKGROUND);
    for (const tile of tiles) {
      const name = tile.name as string | undefined;
      if (!isAccessoriesCategory(name) || name === ACCESSORIES) continue;
      const clash = tiles.some(
        (t) => t.id !== tile.id && t.parent_id === tile.parent_id && String(t.name ?? "").toLowerCase() === "accessories",
      );
      if (!clash) await repositories.posServices.patchLocal(tile.id, { name: ACCESSORIES });
    }
  });
  await step("transactions", async () => {
    const rows = await repositories.transactions.shopRows(shopId, BACKGROUND);
    for (const row of rows) {
      const items = fixLines(row.items);
      if (!same(items, row.items)) await repositories.transactions.patchLocal(row.id, { items });
    }
  });
  await step("repairs", async () => {
    const rows = await repositories.repairs.shopRows(shopId, BACKGROUND);
    for (const row of rows) {
      const items = fixLines(row.repair_items);
      if (!same(items, row.repair_items)) await repositories.repairs.patchLocal(row.id, { repair_items: items });
    }
  });
}
