// Which addresses the frame shows to whom, and where it sends signed-in users.
import { areaOfPath, hasRolePermission } from "../locks/roles";
import { isPublicPath, normalizePath } from "../locks/lockPaths";

export { isPublicPath, normalizePath };

const SHOP_PAGES = ["/dashboard", "/pos", "/repairs", "/customers", "/inventory", "/sales-records", "/reports", "/search", "/staff"];
const FULL_HEIGHT = ["/repairs", "/pos", "/sales-records", "/emails"];

const under = (path: string, base: string) => path === base || path.startsWith(`${base}/`);

export const isShopLessPath = (path: string) => normalizePath(path) === "/select-shop";
export const isShopPage = (path: string) => SHOP_PAGES.some((b) => under(normalizePath(path), b));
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
}

export interface FrameDecision {
  render: "bare" | "loading" | "framed" | "nothing";
  /** Whether the page itself may show (else the access-denied panel). */
  allowed: boolean;
  /** Where to go instead (history entry replaced), or null to stay. */
  redirect: string | null;
}

export function pageAllowed(s: FrameState): boolean {
  const p = normalizePath(s.path);
  if (p === "/login" || p.startsWith("/auth/") || p === "/select-shop" || s.isOwner || s.isAdmin) return true;
  if (!s.staffRole) return s.staffLockShown;
  return hasRolePermission(areaOfPath(p), s.staffRole, s.roleAccessConfig);
}

function redirectFor(s: FrameState): string | null {
  const p = normalizePath(s.path);
  const platform = s.isOwner || s.isAdmin;
  if (!s.signedIn) {
    if (s.loading || isPublicPath(p) || p === "/login") return null;
    return "/login";
  }
  if (s.loading) return null;
  if (s.shopsReady && (p === "/login" || p === "/forgot-password")) {
    if (platform) return "/admin";
    if (s.shopCount === 0) return "/get-started";
    if (s.shopCount > 1 && !s.hasActiveShop) return "/select-shop";
    return "/dashboard";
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
  if (isPublicPath(s.path)) return { render: "bare", allowed: true, redirect };
  if (s.loading) return { render: "loading", allowed, redirect };
  if (!s.signedIn) return { render: "nothing", allowed: false, redirect };
  if (isShopLessPath(s.path)) return { render: "bare", allowed, redirect };
  return { render: "framed", allowed, redirect };
}
