// The shops a user may open: cached on the device, read from the back-end, and
// which one is active.
import { remoteTable, withNetworkTimeout } from "../data/storage";
import { readStored, readStoredJson, removeStored, writeStored } from "../shared/storage";

export interface ShopSummary {
  id: string;
  name: string;
  slug: string | null;
  shop_type: string | null;
  crm_workspace_id: string | null;
}

export const SHOPS_CACHE_KEY = "halvorine-pos-shops-cache";
export const ACTIVE_SHOP_KEY = "halvorine-pos-active-shop-id";
const SHOP_ID_KEY = "halvorine-pos-shop-id";
export const LAST_USER_KEY = "halvorine-pos-last-user-id";
const SHOP_COLUMNS = "id, name, slug, shop_type, crm_workspace_id";
const SHOPS_TIMEOUT_MS = 8_000;

interface ShopsCache {
  userId: string;
  shops: ShopSummary[];
  savedAt: string;
}

export function readShopsCache(userId: string): ShopSummary[] {
  const cache = readStoredJson<ShopsCache>("local", SHOPS_CACHE_KEY);
  if (!cache || cache.userId !== userId || !Array.isArray(cache.shops)) return [];
  return cache.shops.filter((s) => s && typeof s.id === "string");
}

export function writeShopsCache(userId: string, shops: ShopSummary[]): void {
  if (shops.length === 0) return;
  writeStored("local", SHOPS_CACHE_KEY, JSON.stringify({ userId, shops, savedAt: new Date().toISOString() }));
}

export function storeActiveShopId(id: string): void {
  writeStored("local", ACTIVE_SHOP_KEY, id);
  writeStored("local", SHOP_ID_KEY, id);
}

export function forgetActiveShop(): void {
  removeStored("local", ACTIVE_SHOP_KEY, SHOP_ID_KEY);
}

/** The remembered shop when listed, else the only shop, else none. */
export function pickRememberedShop(shops: ShopSummary[]): ShopSummary | null {
  const remembered = readStored("local", ACTIVE_SHOP_KEY);
  const found = remembered ? shops.find((s) => s.id === remembered) : undefined;
  if (found) return found;
  return shops.length === 1 ? shops[0] : null;
}

function toSummary(row: Record<string, unknown>): ShopSummary {
  const text = (v: unknown) => (typeof v === "string" ? v : null);
  return {
    id: String(row.id),
    name: text(row.name) ?? "",
    slug: text(row.slug),
    shop_type: text(row.shop_type),
    crm_workspace_id: text(row.crm_workspace_id),
  };
}

/** Member shops in membership order, then owned shops that are not memberships. */
async function readUserShopsFromBackend(userId: string): Promise<ShopSummary[]> {
  const members = await remoteTable("shop_members").select("shop_id").eq("user_id", userId).order("created_at", { ascending: true });
  if (members.error) console.warn("[AuthProvider] shop_members query error:", members.error.message);
  const memberIds = members.error ? [] : ((members.data ?? []) as { shop_id: string }[]).map((m) => m.shop_id);

  let memberShops: ShopSummary[] = [];
  if (memberIds.length > 0) {
    const res = await remoteTable("shops").select(SHOP_COLUMNS).in("id", memberIds);
    if (res.error) console.warn("[AuthProvider] shops by member ids error:", res.error.message);
    const byId = new Map(((res.data ?? []) as Record<string, unknown>[]).map((r) => [String(r.id), toSummary(r)]));
    memberShops = memberIds.map((id) => byId.get(id)).filter((s): s is ShopSummary => !!s);
  }

  const owned = await remoteTable("shops").select(SHOP_COLUMNS).eq("owner_user_id", userId);
  if (owned.error) console.warn("[AuthProvider] owned shops query error:", owned.error.message);

  const seen = new Set<string>();
  const out: ShopSummary[] = [];
  for (const shop of [...memberShops, ...((owned.data ?? []) as Record<string, unknown>[]).map(toSummary)]) {
    if (seen.has(shop.id)) continue;
    seen.add(shop.id);
    out.push(shop);
  }
  return out;
}

/** The profile's remembered shop, when it names one of the listed shops. */
async function profileActiveShop(userId: string, shops: ShopSummary[]): Promise<ShopSummary | null> {
  try {
    const { data } = await remoteTable("user_profiles").select("active_shop_id").eq("id", userId).maybeSingle();
    const id = (data as { active_shop_id?: string } | null)?.active_shop_id;
    return (id && shops.find((s) => s.id === id)) || null;
  } catch {
    return null;
  }
}

export interface ShopListOutcome {
  shops: ShopSummary[];
  active: ShopSummary | null;
  /** False when the back-end could not be read and nothing was cached. */
  settled: boolean;
}

/** The whole shop-list read, under one time limit, falling back to the cache. */
export async function loadUserShops(userId: string, timeoutMs = SHOPS_TIMEOUT_MS): Promise<ShopListOutcome> {
  try {
    return await withNetworkTimeout(
      (async () => {
        const shops = await readUserShopsFromBackend(userId);
        writeShopsCache(userId, shops);
        if (shops.length === 0) return { shops, active: null, settled: true };
        const active = (await profileActiveShop(userId, shops)) ?? pickRememberedShop(shops);
        if (active) storeActiveShopId(active.id);
        return { shops, active, settled: true };
      })(),
      timeoutMs,
      "fetchUserShops_timeout",
    );
  } catch (error) {
    const cached = readShopsCache(userId);
    if (cached.length > 0) {
      console.warn("[AuthProvider] fetchUserShops failed — using cached shops");
      const active = pickRememberedShop(cached);
      if (active) storeActiveShopId(active.id);
      return { shops: cached, active, settled: true };
    }
    if (error instanceof Error && error.message === "fetchUserShops_timeout") {
      console.warn("[AuthProvider] fetchUserShops timed out");
    } else {
      console.warn("[AuthProvider] fetchUserShops error:", error);
    }
    return { shops: [], active: null, settled: false };
  }
}

export async function readShopById(id: string): Promise<ShopSummary | null> {
  try {
    const { data } = await remoteTable("shops").select(SHOP_COLUMNS).eq("id", id).maybeSingle();
    return data ? toSummary(data as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
