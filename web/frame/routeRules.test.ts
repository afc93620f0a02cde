import { frameDecision, type FrameState } from "./routeRules";
import { navigationItems, normalizeNavLayout, unreadBadge } from "./navigation";
import { ROLE_ACCESS_AREAS, STAFF_ROLES } from "../auth/roles";

const base: FrameState = {
  path: "/dashboard",
  signedIn: true,
  loading: false,
  shopsReady: true,
  isOwner: false,
  isAdmin: false,
  shopCount: 1,
  hasActiveShop: true,
  staffRole: "sales",
  staffLockShown: false,
};

const signedOut = { ...base, signedIn: false, shopCount: 0, hasActiveShop: false, staffRole: null };
const noShop = { ...base, shopCount: 0, hasActiveShop: false, staffRole: null };
const twoShops = { ...base, shopCount: 2, hasActiveShop: false };
const owner = { ...base, isOwner: true, staffRole: null };
const admin = { ...base, isAdmin: true, staffRole: null };

describe("frame redirects and access", () => {
  it.each<[string, Partial<FrameState>, string, string | null, boolean]>([
    // who, state, render, redirect, page allowed
    ["signed out on a shop page", { ...signedOut, path: "/pos" }, "nothing", "/login", false],
    ["signed out on /select-shop", { ...signedOut, path: "/select-shop" }, "nothing", "/login", false],
    ["signed out on /login", { ...signedOut, path: "/login" }, "bare", null, true],
    ["signed out on a public page", { ...signedOut, path: "/pricing/" }, "bare", null, true],
    ["signed out under /auth/", { ...signedOut, path: "/auth/verify" }, "bare", null, true],
    ["still loading", { ...signedOut, loading: true, path: "/pos" }, "loading", null, false],
    ["no shops on a shop page", { ...noShop, path: "/pos" }, "framed", "/get-started", false],
    ["no shops on /admin", { ...noShop, path: "/admin" }, "framed", null, false],
    ["no shops on a public page", { ...noShop, path: "/guide" }, "bare", null, true],
    ["no shops, from /login", { ...noShop, path: "/login" }, "bare", "/get-started", true],
    ["two shops, none active, framed page", { ...twoShops, path: "/customers" }, "framed", "/select-shop", true],
    ["two shops, none active, public page", { ...twoShops, path: "/contact" }, "bare", null, true],
    ["two shops, none active, from /login", { ...twoShops, path: "/login" }, "bare", "/select-shop", true],
    ["two shops on /select-shop", { ...twoShops, path: "/select-shop" }, "bare", null, true],
    ["one shop, from /forgot-password", { ...base, path: "/forgot-password" }, "bare", "/dashboard", true],
    ["with shop, no staff, lock shown", { ...base, staffRole: null, staffLockShown: true }, "framed", null, true],
    ["with shop, no staff, no lock", { ...base, staffRole: null }, "framed", null, false],
    ["platform owner on /pos", { ...owner, path: "/pos" }, "framed", "/admin", true],
    ["platform owner from /login", { ...owner, path: "/login" }, "bare", "/admin", true],
    ["platform owner on /settings", { ...owner, path: "/settings" }, "framed", null, true],
    ["platform admin on /repairs/123", { ...admin, path: "/repairs/123" }, "framed", "/admin", true],
    ["platform admin on /admin", { ...admin, path: "/admin" }, "framed", null, true],
  ])("%s", (_who, state, render, redirect, allowed) => {
    const d = frameDecision({ ...base, ...state });
    expect(d.render).toBe(render);
    expect(d.redirect).toBe(redirect);
    expect(d.allowed).toBe(allowed);
  });

  const pageAreas = ["/", ...ROLE_ACCESS_AREAS.filter((a) => !a.includes(":")).map((a) => `/${a}`)];
  const cases = STAFF_ROLES.flatMap((role) => pageAreas.map((path) => [role, path] as const));
  it.each(cases)("role %s on %s follows the built-in defaults", (role, path) => {
    const allowed = frameDecision({ ...base, staffRole: role, path }).allowed;
    const statsOnly = path === "/stats" && !["admin", "director"].includes(role);
    expect(allowed).toBe(!statsOnly);
  });

  it.each([
    ["technician", "/reports", { reports: ["director"] }, false],
    ["director", "/reports", { reports: ["director"] }, true],
    ["sales", "/stats", { stats: ["sales"] }, true],
    ["manager", "/select-shop", { "select-shop": [] }, true],
    ["sales", "/settings/anything", { settings: ["admin"] }, false],
  ])("role %s on %s under %j", (role, path, config, expected) => {
    expect(frameDecision({ ...base, staffRole: role, path, roleAccessConfig: config }).allowed).toBe(expected);
  });
});

describe("navigation", () => {
  const input = { shopType: "phone_repair", navLayout: null, isAdmin: false, isOwner: false, staffRole: "director", roleAccessConfig: {} };

  it("orders, hides and filters the items", () => {
    expect(normalizeNavLayout({ hidden: ["/settings", "/stats", "/nope"] }).hidden).toEqual(["/stats"]);
    const onlyPos = navigationItems({ ...input, navLayout: { order: ["/pos"], hidden: ["/settings"] } });
    expect(onlyPos[0].href).toBe("/pos");
    expect(onlyPos.map((i) => i.href)).toContain("/settings");
    expect(navigationItems({ ...input, shopType: "retail" }).map((i) => i.href)).not.toContain("/repairs");
    expect(navigationItems({ ...input, staffRole: null })).toEqual([]);
    expect(navigationItems({ ...input, staffRole: "sales" }).map((i) => i.href)).not.toContain("/stats");
    expect(navigationItems({ ...input, staffRole: null, isAdmin: true }).at(-1)).toEqual({ href: "/admin", label: "Admin" });
    expect(navigationItems({ ...input, isOwner: true })[0].label).toBe("Shops");
  });

  it.each([
    [0, null],
    [7, "7"],
    [120, "99+"],
  ])("shows an unread count of %d as %j", (n, text) => expect(unreadBadge(n)).toBe(text));
});

describe("where a signed-in user lands", () => {
  // The desktop edition, which has no start page of its own on "/".
  const desktop: Partial<FrameState> = { landing: "/dashboard", startPageShown: false };
  it.each<[string, Partial<FrameState>, string | null]>([
    // who, state, redirect
    ["after sign-in, on /login", { ...desktop, path: "/login" }, "/dashboard"],
    ["after a restart, on /", { ...desktop, path: "/" }, "/dashboard"],
    // The desktop window opens on the root page by its file name.
    ["after a restart, on /index.html", { ...desktop, path: "/index.html" }, "/dashboard"],
    ["signed out on /index.html", { ...desktop, ...signedOut, path: "/index.html" }, "/login"],
    ["on / with a query", { ...desktop, path: "/?x=1" }, "/dashboard"],
    ["on / with two shops and none active", { ...desktop, ...twoShops, path: "/" }, "/select-shop"],
    ["on / without shops", { ...desktop, ...noShop, path: "/" }, "/get-started"],
    ["platform owner on /", { ...desktop, ...owner, path: "/" }, "/admin"],
    ["on the dashboard", { ...desktop, path: "/dashboard" }, null],
    ["on the till", { ...desktop, path: "/pos" }, null],
    // A build without the landing page starts on the till instead.
    ["sent to an unbuilt landing page", { ...desktop, landing: "/pos", path: "/dashboard", pageBuilt: false }, "/pos"],
    [
      "choosing an unbuilt landing page in the navigation",
      { ...desktop, landing: "/pos", path: "/dashboard", pageBuilt: false, chosen: true },
      null,
    ],
    ["on another unbuilt page", { ...desktop, path: "/customers", pageBuilt: false }, null],
    ["on / while the shops are not settled", { ...desktop, path: "/", shopsReady: false }, null],
    ["on / while signing in", { ...desktop, path: "/", loading: true }, null],
    ["signed out on / without a start page", { ...desktop, ...signedOut, path: "/" }, "/login"],
    ["signed out on / with a start page", { ...signedOut, path: "/", startPageShown: true }, null],
    ["on / with a start page", { path: "/", startPageShown: true }, null],
  ])("%s", (_who, state, redirect) => {
    expect(frameDecision({ ...base, ...state }).redirect).toBe(redirect);
  });

  it("shows the spinner, not an unbuilt page, on / while it waits", () => {
    expect(frameDecision({ ...base, ...desktop, path: "/", loading: true }).render).toBe("loading");
    expect(frameDecision({ ...base, ...desktop, ...signedOut, path: "/" }).render).toBe("loading");
  });
});
