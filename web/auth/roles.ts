// Staff roles and which areas of the application each role may open.

export const STAFF_ROLES = ["sales", "technician", "manager", "admin", "director"] as const;

export const ROLE_ACCESS_AREAS = [
  "dashboard",
  "pos",
  "pos:add_inventory_from_scan",
  "repairs",
  "customers",
  "emails",
  "inventory",
  "sales-records",
  "stats",
  "reports",
  "search",
  "staff",
  "select-shop",
  "settings",
  "settings:shop",
  "settings:hardware",
  "settings:documents",
  "settings:commerce",
  "settings:people",
  "settings:security",
] as const;

type RoleAccessConfig = Record<string, string[] | undefined>;

const BUILT_IN: Record<string, readonly string[]> = {
  stats: ["admin", "director"],
  "pos:add_inventory_from_scan": ["manager", "admin", "director"],
};

export function hasRolePermission(area: string, role: string | null | undefined, config?: unknown): boolean {
  if (!role) return false;
  const table = config && typeof config === "object" && !Array.isArray(config) ? (config as RoleAccessConfig) : {};
  const own = table[area];
  const list = Array.isArray(own) ? own : BUILT_IN[area];
  if (!list) return true;
  return list.includes(role);
}

export function canAddInventoryFromScan(role: string | null | undefined, config?: unknown): boolean {
  return hasRolePermission("pos:add_inventory_from_scan", role, config);
}

/** The area a path belongs to: its first segment ("dashboard" for "/"). */
export function areaOfPath(path: string): string {
  const clean = path.split(/[?#]/)[0].replace(/^\/+/, "");
  const first = clean.split("/")[0];
  return first === "" ? "dashboard" : first;
}

/**
 * Whether a role may open one section of a tab: the list under "<tab>:<section>",
 * else the list under the tab; everyone when neither exists.
 */
export function canOpenTabSection(tab: string, section: string, role: string | null | undefined, config?: unknown): boolean {
  if (!role) return false;
  const table = config && typeof config === "object" && !Array.isArray(config) ? (config as RoleAccessConfig) : {};
  const own = table[`${tab}:${section}`];
  const list = Array.isArray(own) ? own : table[tab];
  return Array.isArray(list) ? list.includes(role) : true;
}
