// Decides for each address whether the visitor may see it, redirects where the
// sign-in and shop state require, and draws the shop chrome around the page.
import { useEffect, useState, type ReactNode } from "react";
import { Link, useLocation, useNavigate } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { useSettings } from "../settings/SettingsProvider";
import { useTheme } from "../settings/ThemeProvider";
import { KeptDaysUpkeep } from "../records/KeptDaysUpkeep";
import { AppUpdateBanner } from "../shell/updates/AppUpdateBanner";
import { CHOSEN_IN_NAVIGATION, wasChosenInNavigation } from "./navigation";
import { OfflineNotice } from "./OfflineNotice";
import { GlobalScanRouting } from "./GlobalScanRouting";
import { isPageBuilt, LANDING_PAGE } from "./pageLoader";
import { frameDecision, isFullHeightPage, normalizePath } from "./routeRules";
import { SessionBar, StaffBadge } from "./SessionBar";
import { Sidebar } from "./Sidebar";
import { SyncMark } from "./SyncMark";

// "/" shows the landing page to a visitor who is not signed in, in the desktop window too.
const START_PAGE_SHOWN = isPageBuilt("/");

export function AccessDenied() {
  const { staff } = useCurrentStaff();
  const screenLock = useScreenLock();
  // Nobody is denied before a staff member is chosen: the page waits for one.
  if (!staff) {
    return (
      <section className="panel staff-needed" data-testid="staff-needed">
        <h2>Staff sign in</h2>
        <p>Choose who is working with a staff PIN to open this page.</p>
        <button onClick={() => screenLock.lock("manual")}>Unlock with Staff PIN</button>
      </section>
    );
  }
  return (
    <section className="panel access-denied" data-testid="access-denied">
      <h2>Access Denied</h2>
      <p>You don't have permission to view this page.</p>
      <p>
        Logged in as {staff.name} ({staff.role})
      </p>
      <div className="actions">
        <Link to="/pos" state={CHOSEN_IN_NAVIGATION}>
          POS
        </Link>
        <Link to="/repairs" state={CHOSEN_IN_NAVIGATION}>
          Repairs
        </Link>
        <Link to="/dashboard" state={CHOSEN_IN_NAVIGATION}>
          Dashboard
        </Link>
      </div>
    </section>
  );
}

function Loading() {
  return (
    <div className="frame-loading" data-testid="frame-loading">
      <span className="spinner" aria-hidden="true" />
      <span>Connecting…</span>
    </div>
  );
}

function FramedPage({ children, path }: { children: ReactNode; path: string }) {
  const [drawer, setDrawer] = useState(false);
  const { toggleTheme } = useTheme();
  const fullHeight = isFullHeightPage(path);
  return (
    <div className="frame">
      <div className="frame-topbar">
        <span className="product-name">Halvorine POS</span>
        <SyncMark />
        <KeptDaysUpkeep />
        <StaffBadge />
        <button title="Toggle theme" onClick={toggleTheme}>
          ◐
        </button>
        <button title="Open menu" onClick={() => setDrawer(true)}>
          ☰
        </button>
      </div>
      <div className="frame-sidebar">
        <Sidebar />
      </div>
      {drawer && (
        <div className="drawer-overlay" onClick={() => setDrawer(false)}>
          <div className="drawer" onClick={(e) => e.stopPropagation()}>
            <Sidebar drawer onClose={() => setDrawer(false)} />
          </div>
        </div>
      )}
      <div className="frame-main">
        <AppUpdateBanner />
        <OfflineNotice />
        <SessionBar />
        <div className={fullHeight ? "page-content full-height" : "page-content"} id="page-content">
          {children}
        </div>
      </div>
    </div>
  );
}

export function LayoutWrapper({ children }: { children: ReactNode }) {
  const auth = useAuth();
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const screenLock = useScreenLock();
  const location = useLocation();
  const navigate = useNavigate();
  const path = normalizePath(location.pathname);

  const decision = frameDecision({
    path,
    signedIn: !!auth.user,
    loading: auth.loading,
    shopsReady: auth.shopsReady,
    isOwner: auth.isOwner,
    isAdmin: auth.isAdmin,
    shopCount: auth.shops.length,
    hasActiveShop: !!auth.activeShop,
    staffRole: staff?.role ?? null,
    staffLockShown: screenLock.locked,
    roleAccessConfig: settings?.role_access_config,
    landing: LANDING_PAGE,
    startPageShown: START_PAGE_SHOWN,
    pageBuilt: isPageBuilt(path),
    chosen: wasChosenInNavigation(location.state),
  });

  useEffect(() => {
    window.scrollTo(0, 0);
    document.documentElement.scrollLeft = 0;
    document.body.scrollLeft = 0;
    document.getElementById("page-content")?.scrollTo?.(0, 0);
  }, [path]);

  const { redirect } = decision;
  useEffect(() => {
    if (!redirect || redirect === path) return;
    if (redirect === "/get-started" && path !== "/login") {
      console.log("[LayoutWrapper] No shops found — redirecting to /get-started");
    }
    navigate(redirect, { replace: true });
  }, [redirect, path, navigate]);

  switch (decision.render) {
    case "bare":
      return <>{decision.allowed ? children : <AccessDenied />}</>;
    case "loading":
      return <Loading />;
    case "nothing":
      return null;
    case "framed":
      return (
        <FramedPage path={path}>
          <GlobalScanRouting path={path} />
          {decision.allowed ? children : <AccessDenied />}
        </FramedPage>
      );
  }
}
