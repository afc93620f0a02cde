// The platform console: shops, users, the audit log and the platform-wide e-mail settings, for
// platform administrators only. The page turns others away; the back-end's row rules are the guard.
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { MessageToast, type ToastMessage } from "../auth/MessageToast";
import { ADMIN_TABS, type AdminTab } from "./adminRules";
import { AuditTab } from "./AuditTab";
import { BrandingTab } from "./BrandingTab";
import { PlatformTab } from "./PlatformTab";
import { RoutingTab } from "./RoutingTab";
import { ShopsTab } from "./ShopsTab";
import { TemplatesTab } from "./TemplatesTab";
import { UsersTab } from "./UsersTab";
import { useAdminTab } from "./useAdminTab";
import type { Notify } from "./adminParts";
import "./admin.css";

function TabPanel({ tab, notify, userId }: { tab: AdminTab; notify: Notify; userId: string | null }) {
  switch (tab) {
    case "users":
      return <UsersTab notify={notify} />;
    case "audit":
      return <AuditTab />;
    case "platform":
      return <PlatformTab notify={notify} />;
    case "email":
      return <BrandingTab notify={notify} userId={userId} />;
    case "email-routing":
      return <RoutingTab notify={notify} userId={userId} />;
    case "email-templates":
      return <TemplatesTab notify={notify} />;
    default:
      return <ShopsTab notify={notify} />;
  }
}

export function AdminPage() {
  const auth = useAuth();
  const navigate = useNavigate();
  const [tab, chooseTab] = useAdminTab();
  const [message, setMessage] = useState<ToastMessage | null>(null);
  const notify = useCallback<Notify>((type, text) => setMessage({ type, text }), []);
  const closeMessage = useCallback(() => setMessage(null), []);
  const admin = auth.isAdmin || auth.isOwner;
  // The platform roles are read before the shop list is ready, so a settled list means they are known.
  const decided = !auth.loading && auth.shopsReady;

  useEffect(() => {
    if (auth.loading) return;
    if (!auth.user) navigate("/login", { replace: true });
    else if (decided && !admin) navigate("/dashboard", { replace: true });
  }, [auth.loading, auth.user, decided, admin, navigate]);

  if (!auth.user || !admin) {
    return (
      <div className="panel admin-denied" data-testid="admin-denied">
        <h1>Access Denied</h1>
        <p>This page is restricted to platform owners only.</p>
      </div>
    );
  }

  return (
    <div className="panel admin-page" data-testid="admin-page">
      <header className="admin-head">
        <h1>Super Admin</h1>
        <span className="admin-email">{auth.user.email}</span>
        <span className="admin-chip">Platform Owner</span>
      </header>
      {!auth.isOwner && (
        <nav className="admin-tabs" role="tablist" aria-label="Console">
          {ADMIN_TABS.map((t) => (
            <button key={t.key} role="tab" aria-selected={tab === t.key} onClick={() => chooseTab(t.key)}>
              {t.label}
            </button>
          ))}
        </nav>
      )}
      <section className="admin-panel" role="tabpanel">
        <TabPanel key={tab} tab={tab} notify={notify} userId={auth.user.id} />
      </section>
      <MessageToast message={message} onClose={closeMessage} />
    </div>
  );
}
