// The side navigation with its head (name, theme, collapse) and foot (who is signed in).
import { useEffect, useState } from "react";
import { Link, useLocation } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { getUnreadMailCount, MAIL_UNREAD_EVENT } from "../auth/dataLinks";
import { useCurrentStaff } from "../auth/currentStaff";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { useSettings } from "../settings/SettingsProvider";
import { useTheme } from "../settings/ThemeProvider";
import { readStored, writeStored } from "../shared/storage";
import { CHOSEN_IN_NAVIGATION, isNavItemActive, navigationItems, unreadBadge, type NavItem } from "./navigation";
import { isPageBuilt } from "./pageLoader";

export type SidebarMode = "full" | "icons" | "hidden";
const SIDEBAR_MODE_KEY = "halvorine-pos-sidebar-mode";

function readMode(): SidebarMode {
  const v = readStored("local", SIDEBAR_MODE_KEY);
  return v === "icons" || v === "hidden" ? v : "full";
}

function useUnreadCount(enabled: boolean, shopId: string | null): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    if (!enabled || !shopId) return;
    let alive = true;
    const fetchCount = () =>
      void getUnreadMailCount(shopId)
        .then((n) => alive && typeof n === "number" && setCount(n))
        .catch(() => undefined);
    const onEvent = (e: Event) => {
      const n = (e as CustomEvent).detail;
      const value = typeof n === "number" ? n : Number((n as { count?: unknown })?.count);
      if (Number.isFinite(value)) setCount(value);
    };
    fetchCount();
    const t = setInterval(fetchCount, 60_000);
    window.addEventListener("focus", fetchCount);
    window.addEventListener(MAIL_UNREAD_EVENT, onEvent);
    return () => {
      alive = false;
      clearInterval(t);
      window.removeEventListener("focus", fetchCount);
      window.removeEventListener(MAIL_UNREAD_EVENT, onEvent);
    };
  }, [enabled, shopId]);
  return count;
}

export const NOT_BUILT_TITLE = "This page is not built yet";

export function NavLinks({
  items,
  mode,
  unread,
  onNavigate,
  isBuilt = isPageBuilt,
}: {
  items: NavItem[];
  mode: SidebarMode;
  unread: number;
  onNavigate?: () => void;
  isBuilt?: (path: string) => boolean;
}) {
  const location = useLocation();
  return (
    <nav className="nav-items" aria-label="Main">
      {items.map((item) => {
        const active = isNavItemActive(item, location.pathname, location.search);
        const built = isBuilt(item.href.split("?")[0]);
        const badge = item.href === "/emails" ? unreadBadge(unread) : null;
        const iconTitle = badge ? `${item.label} (${unread} unread)` : built ? item.label : `${item.label} (not built yet)`;
        const title = mode === "icons" ? iconTitle : built ? undefined : NOT_BUILT_TITLE;
        const className = ["nav-item", active && "active", !built && "nav-unbuilt"].filter(Boolean).join(" ");
        return (
          <Link key={item.href} to={item.href} state={CHOSEN_IN_NAVIGATION} className={className} title={title} onClick={onNavigate}>
            <span className="nav-icon" aria-hidden="true">
              {item.label.slice(0, 1)}
            </span>
            {mode === "full" && <span className="nav-label">{item.label}</span>}
            {badge && <span className="nav-badge">{badge}</span>}
            {!built && mode === "full" && <span className="nav-unbuilt-mark">not built</span>}
          </Link>
        );
      })}
    </nav>
  );
}

export function Sidebar({ drawer, onClose }: { drawer?: boolean; onClose?: () => void }) {
  const { user, shops, activeShop, isAdmin, isOwner, setActiveShop, signOut } = useAuth();
  const { settings } = useSettings();
  const { staff, clearStaff } = useCurrentStaff();
  const screenLock = useScreenLock();
  const { toggleTheme } = useTheme();
  const [mode, setMode] = useState<SidebarMode>(readMode);
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const effectiveMode: SidebarMode = drawer ? "full" : mode;

  const items = navigationItems({
    shopType: activeShop?.shop_type ?? null,
    navLayout: settings?.nav_layout,
    isAdmin,
    isOwner,
    staffRole: staff?.role ?? null,
    roleAccessConfig: settings?.role_access_config,
  });
  const unread = useUnreadCount(
    items.some((i) => i.href === "/emails"),
    activeShop?.id ?? null,
  );

  const cycle = () => {
    const next: SidebarMode = mode === "full" ? "icons" : mode === "icons" ? "hidden" : "full";
    setMode(next);
    writeStored("local", SIDEBAR_MODE_KEY, next);
  };

  if (effectiveMode === "hidden") {
    return (
      <button className="sidebar-show" title="Show sidebar" onClick={cycle}>
        ☰
      </button>
    );
  }

  const shopName = typeof settings?.shop_name === "string" && settings.shop_name.trim() ? settings.shop_name : null;
  const name = isOwner ? "Platform Owner" : shopName || activeShop?.name || user?.email || "Halvorine POS";
  const subtitle = isOwner ? user?.email : staff ? `Staff: ${staff.name} (${staff.role})` : "No staff selected";

  return (
    <aside className={`sidebar sidebar-${effectiveMode}`} data-testid="sidebar">
      <div className="sidebar-head">
        <span className="product-name">{effectiveMode === "full" ? "Halvorine POS" : "HP"}</span>
        {effectiveMode === "full" && (
          <button title="Toggle theme" onClick={toggleTheme}>
            ◐
          </button>
        )}
        {drawer ? (
          <button title="Close menu" onClick={onClose}>
            ✕
          </button>
        ) : (
          <button title={mode === "full" ? "Collapse to icons" : "Expand sidebar"} onClick={cycle}>
            {mode === "full" ? "«" : "»"}
          </button>
        )}
      </div>
      <NavLinks items={items} mode={effectiveMode} unread={unread} onNavigate={onClose} />
      {user && effectiveMode === "full" && (
        <div className="sidebar-foot">
          <div className="who">
            <span className="avatar" aria-hidden="true">
              {name.slice(0, 1).toUpperCase()}
            </span>
            <div>
              <div className="who-name">{name}</div>
              <div className="who-sub">{subtitle}</div>
            </div>
          </div>
          {!isOwner && shops.length > 1 && (
            <div className="shop-switcher">
              <button onClick={() => setSwitcherOpen((o) => !o)}>{activeShop?.name ?? "Select Shop"}</button>
              {switcherOpen && (
                <ul>
                  {shops.map((s) => (
                    <li key={s.id}>
                      <button
                        className={s.id === activeShop?.id ? "active" : undefined}
                        onClick={() => {
                          setSwitcherOpen(false);
                          void setActiveShop(s.id);
                        }}
                      >
                        {s.name}
                      </button>
                    </li>
                  ))}
                  <li>
                    <Link to="/get-started?create_shop=1">+ Create New Shop</Link>
                  </li>
                </ul>
              )}
            </div>
          )}
          {!isOwner && staff && (
            <button
              onClick={() => {
                clearStaff();
                screenLock.lock("manual");
              }}
            >
              {" "}
              Clear staff session
            </button>
          )}
          <button onClick={() => void signOut()}>Sign Out</button>
        </div>
      )}
      {user && effectiveMode === "icons" && (
        <button className="sidebar-signout" title="Sign Out" onClick={() => void signOut()}>
          ⏻
        </button>
      )}
    </aside>
  );
}
