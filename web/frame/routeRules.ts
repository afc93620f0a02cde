// Which addresses the frame shows to whom, and where it sends signed-in users.
import { areaOfPath, hasRolePermission } from "../auth/roles";
import { isPublicPath, normalizePath } from "../locks/lockPaths";

export { normalizePath };

const SHOP_PAGES = ["/dashboard", "/pos", "/repairs", "/customers", "/inventory", "/sales-records", "/reports", "/search", "/staff"];
const FULL_HEIGHT = ["/repairs", "/pos", "/sales-records", "/emails"];

const under = (path: string, base: string) => path === base || path.startsWith(`${base}/`);

const isShopLessPath = (path: string) => normalizePath(path) === "/select-shop";
const isShopPage = (path: string) => SHOP_PAGES.some((b) => under(normalizePath(path), b));
export const isFullHeightPage = (path: string) => FULL_HEIGHT.some((b) => under(normalizePath(path), b));

export interface FrameState {
  path: string;
  signedIn: boolean;
  loading: boolean;
  shopsReady: boolean;
  isOwner: boolean;
  isAdmin: boolean;
  shopCount: number;
  hasActiveShop: boolean;
  staffRole: string | null;
  staffLockShown: boolean;
  roleAccessConfig?: unknown;
  /** Where a signed-in user starts: the dashboard once it is built, else the till. Default "/dashboard". */
  landing?: string;
  /** Whether "/" shows a page of its own (built, and not the desktop edition). Default true. */
  startPageShown?: boolean;
  /** Whether the page of the path is built. Default true. */
  pageBuilt?: boolean;
  /** Whether the user chose this address in the frame's navigation. */
  chosen?: boolean;
}

export interface FrameDecision {
  render: "bare" | "loading" | "framed" | "nothing";
  /** Whether the page itself may show (else the access-denied panel). */
  allowed: boolean;
  /** Where to go instead (history entry replaced), or null to stay. */
  redirect: string | null;
}

function pageAllowed(s: FrameState): boolean {
  const p = normalizePath(s.path);
  if (p === "/login" || p.startsWith("/auth/") || p === "/select-shop" || s.isOwner || s.isAdmin) return true;
  if (!s.staffRole) return s.staffLockShown;
  return hasRolePermission(areaOfPath(p), s.staffRole, s.roleAccessConfig);
}

export const DEFAULT_LANDING = "/dashboard";

/**
 * The start addresses a signed-in user is never left on when they show nothing of their own: "/"
 * without a start page, and the dashboard before it is built unless chosen in the navigation.
 */
function leavesStartAddress(s: FrameState, p: string): boolean {
  if (p === "/") return s.startPageShown === false;
  return p === DEFAULT_LANDING && s.pageBuilt === false && !s.chosen;
}

function redirectFor(s: FrameState): string | null {
  const p = normalizePath(s.path);
  const platform = s.isOwner || s.isAdmin;
  const landing = s.landing ?? DEFAULT_LANDING;
  if (!s.signedIn) {
    if (s.loading || p === "/login") return null;
    if (p === "/" && s.startPageShown === false) return "/login";
    if (isPublicPath(p)) return null;
    return "/login";
  }
  if (s.loading) return null;
  if (s.shopsReady && (p === "/login" || p === "/forgot-password" || leavesStartAddress(s, p))) {
    if (platform) return "/admin";
    if (s.shopCount === 0) return "/get-started";
    if (s.shopCount > 1 && !s.hasActiveShop) return "/select-shop";
    return landing;
  }
  if (platform && isShopPage(p)) return "/admin";
  if (s.shopCount > 1 && !s.hasActiveShop && !isShopLessPath(p) && !isPublicPath(p)) return "/select-shop";
  if (s.shopsReady && !platform && s.shopCount === 0 && !isPublicPath(p) && !isShopLessPath(p) && p !== "/admin") {
    return "/get-started";
  }
  return null;
}

export function frameDecision(s: FrameState): FrameDecision {
  const redirect = redirectFor(s);
  const allowed = pageAllowed(s);
  // Without a start page of its own, "/" only waits for where the user goes.
  if (normalizePath(s.path) === "/" && s.startPageShown === false) return { render: "loading", allowed: true, redirect };
  if (isPublicPath(s.path)) return { render: "bare", allowed: true, redirect };
  if (s.loading) return { render: "loading", allowed, redirect };
  if (!s.signedIn) return { render: "nothing", allowed: false, redirect };
  if (isShopLessPath(s.path)) return { render: "bare", allowed, redirect };
  return { render: "framed", allowed, redirect };
}
