// The sidebar's pages in their default order, and the shop's layout of them (`nav_layout`): the
// frame draws the sidebar from it, the Security tab edits it.

export interface NavItem {
  href: string;
  label: string;
}

export const NAV_ITEMS: NavItem[] = [
  { href: "/dashboard", label: "Dashboard" },
  { href: "/pos", label: "POS" },
  { href: "/repairs", label: "Repairs" },
  { href: "/customers", label: "Customers" },
  { href: "/emails", label: "Emails" },
  { href: "/inventory", label: "Inventory" },
  { href: "/sales-records", label: "Sales Records" },
  { href: "/reports", label: "Reports" },
  { href: "/search", label: "Search" },
  { href: "/staff", label: "Staff" },
  { href: "/stats", label: "Stats" },
  { href: "/settings", label: "Settings" },
];

const KNOWN = NAV_ITEMS.map((i) => i.href);

/** The stored order's known pages, then every other known page; hidden pages never include Settings. */
export function normalizeNavLayout(value: unknown): { order: string[]; hidden: string[] } {
  const v = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const list = (x: unknown) => (Array.isArray(x) ? x.filter((e): e is string => typeof e === "string" && KNOWN.includes(e)) : []);
  const ordered = [...new Set(list(v.order))];
  const order = [...ordered, ...KNOWN.filter((k) => !ordered.includes(k))];
  const hidden = [...new Set(list(v.hidden))].filter((h) => h !== "/settings");
  return { order, hidden };
}

/** The layout with one page shown or hidden; Settings always stays shown. */
export function toggleNavHidden(layout: { order: string[]; hidden: string[] }, href: string): { order: string[]; hidden: string[] } {
  if (href === "/settings") return layout;
  const hidden = layout.hidden.includes(href) ? layout.hidden.filter((h) => h !== href) : [...layout.hidden, href];
  return { ...layout, hidden };
}

/** The layout with a page swapped with its neighbour (`step` -1 up, 1 down); nothing at the ends. */
export function moveNavItem(
  layout: { order: string[]; hidden: string[] },
  href: string,
  step: -1 | 1,
): { order: string[]; hidden: string[] } {
  const i = layout.order.indexOf(href);
  const j = i + step;
  if (i < 0 || j < 0 || j >= layout.order.length) return layout;
  const order = [...layout.order];
  [order[i], order[j]] = [order[j], order[i]];
  return { ...layout, order };
}
