// The side navigation: default order, the shop's layout, and who sees which item.
import { getBusinessVocabulary } from "../settings/businessVocabulary";
import { hasRolePermission } from "../auth/roles";
import { NAV_ITEMS, normalizeNavLayout, type NavItem } from "../settings/navLayout";

export { normalizeNavLayout, type NavItem };

const PLATFORM_MENU: NavItem[] = [
  { href: "/admin?tab=shops", label: "Shops" },
  { href: "/admin?tab=users", label: "Users" },
  { href: "/admin?tab=audit", label: "Audit Log" },
  { href: "/admin?tab=platform", label: "Platform" },
  { href: "/admin?tab=email", label: "Email Branding" },
  { href: "/admin?tab=email-routing", label: "Email Routing" },
  { href: "/admin?tab=email-templates", label: "Email Templates" },
  { href: "/settings", label: "Account" },
];

export interface NavInput {
  shopType: string | null;
  navLayout: unknown;
  isAdmin: boolean;
  isOwner: boolean;
  staffRole: string | null;
  roleAccessConfig: unknown;
}

const areaOf = (href: string) => href.replace(/^\//, "").split("?")[0];

export function navigationItems(input: NavInput): NavItem[] {
  if (input.isOwner) return PLATFORM_MENU;
  const vocabulary = getBusinessVocabulary(input.shopType);
  const items = NAV_ITEMS.filter((i) => i.href !== "/repairs");
  if (vocabulary.showRepairsModule) items.splice(2, 0, { href: "/repairs", label: vocabulary.navLabel });
  const { order, hidden } = normalizeNavLayout(input.navLayout);
  const rank = (href: string) => {
    const i = order.indexOf(href);
    return i < 0 ? Number.MAX_SAFE_INTEGER : i;
  };
  const shown = items.filter((i) => !hidden.includes(i.href)).sort((a, b) => rank(a.href) - rank(b.href));
  if (input.isAdmin) return [...shown, { href: "/admin", label: "Admin" }];
  if (!input.staffRole) return [];
  return shown.filter((i) => hasRolePermission(areaOf(i.href), input.staffRole, input.roleAccessConfig));
}

export function isNavItemActive(item: NavItem, path: string, search: string): boolean {
  const [base, query] = item.href.split("?");
  if (query) {
    const wanted = new URLSearchParams(query).get("tab");
    const current = new URLSearchParams(search).get("tab") ?? "shops";
    return path === base && wanted === current;
  }
  return path === base || path.startsWith(`${base}/`);
}

export function unreadBadge(n: number): string | null {
  if (!(n > 0)) return null;
  return n > 99 ? "99+" : String(n);
}

/** History state of an address chosen in the frame's navigation (the frame sends no one away from it). */
export const CHOSEN_IN_NAVIGATION = { chosenInNavigation: true } as const;

export function wasChosenInNavigation(state: unknown): boolean {
  return !!state && typeof state === "object" && (state as { chosenInNavigation?: unknown }).chosenInNavigation === true;
}
