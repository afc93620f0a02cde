// The settings page: the tabs the staff member may open, the search over all settings, a side
// list of the open tab's sections, and the one form that every tab edits and saves.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { useSearchParams } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { isDesktopShell } from "../bridge/edition";
import { useCurrentStaff } from "../auth/currentStaff";
import { AccountTab } from "./page/AccountTab";
import { CommerceTab } from "./page/CommerceTab";
import { DocumentsTab } from "./page/DocumentsTab";
import { HardwareTab } from "./page/HardwareTab";
import { IntegrationsTab } from "./page/IntegrationsTab";
import { PeopleTab } from "./page/PeopleTab";
import { SecurityTab } from "./page/SecurityTab";
import { SettingsSearch } from "./page/SettingsSearch";
import { ShopTab } from "./page/ShopTab";
import { useSettingsForm, type SettingsFormState } from "./page/useSettingsForm";
import { useSettings } from "./SettingsProvider";
import { sendSettingsTestEmail } from "./settingsSave";
import "./page/settings.css";
import {
  chooseSettingsTab,
  sectionsHiddenFrom,
  sectionsOfTab,
  tabFromParam,
  visibleSettingsTabs,
  type SettingsSearchEntry,
  type SettingsTabKey,
} from "./settingsTabs";
import { pageMessage } from "./page/useSettingsForm";

const SECTION_SCROLL_DELAY_MS = 80;

/** Scrolls a section into view after the next frame, opening it when it is collapsible. */
function revealSection(id: string): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(() => {
      const el = document.getElementById(id);
      if (!el) return;
      if (el instanceof HTMLDetailsElement) el.open = true;
      el.scrollIntoView?.({ behavior: "smooth", block: "start" });
    }, SECTION_SCROLL_DELAY_MS);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer) clearTimeout(timer);
  };
}

export function SettingsPage() {
  const { activeShop, isOwner, user } = useAuth();
  const { settings, loading } = useSettings();
  const { staff } = useCurrentStaff();
  const shopId = activeShop?.id ?? null;
  const state = useSettingsForm(shopId);
  const [params, setParams] = useSearchParams();
  const role = staff?.role ?? null;

  const tabs = useMemo(
    () => visibleSettingsTabs(role, settings?.role_access_config as Record<string, unknown> | undefined, isOwner),
    [role, settings, isOwner],
  );
  const tab = chooseSettingsTab(tabFromParam(params.get("tab")), tabs);
  const section = params.get("section");

  // Counts the choices of a section, so that choosing the one already in the address scrolls to it again.
  const [reveals, setReveals] = useState(0);
  useEffect(() => (section ? revealSection(section) : undefined), [section, tab, reveals]);

  const openTab = useCallback(
    (key: SettingsTabKey, sectionId?: string) => {
      setParams(sectionId ? { tab: key, section: sectionId } : { tab: key }, { replace: true });
      if (sectionId) setReveals((n) => n + 1);
    },
    [setParams],
  );
  const hiddenSections = useMemo(() => sectionsHiddenFrom(role, settings, isDesktopShell()), [role, settings]);
  const onSearch = useCallback((e: SettingsSearchEntry) => openTab(e.tab, e.section), [openTab]);
  const { form, setMessage } = state;
  const sendTestEmail = useCallback(() => {
    if (!shopId) return;
    void sendSettingsTestEmail(shopId, form).then((r) => setMessage(pageMessage(r)));
  }, [shopId, form, setMessage]);

  if (loading && !settings) return <div className="page-loading">Loading…</div>;

  const body: Record<SettingsTabKey, ReactNode> = {
    shop: <ShopTab state={state} role={role} onSendTestEmail={sendTestEmail} />,
    hardware: <HardwareTab state={state} active={tab === "hardware"} />,
    documents: <DocumentsTab state={state} />,
    commerce: shopId ? <CommerceTab state={state} shopId={shopId} /> : null,
    people: shopId ? <PeopleTab shopId={shopId} state={state} show={setMessage} /> : null,
    security: shopId ? <SecurityTab shopId={shopId} userId={user?.id ?? null} show={setMessage} /> : null,
    integrations: <IntegrationsTab show={setMessage} />,
    account: <AccountTab shopId={shopId} manyTabs={tabs.length > 1} show={setMessage} role={role} />,
  };

  return (
    <div className="settings-page">
      <header className="settings-header">
        <h2>Settings</h2>
        <SettingsSearch onChoose={onSearch} hidden={hiddenSections} />
      </header>
      {tabs.length > 1 && (
        <nav role="tablist" aria-label="Settings tabs" className="settings-tabs">
          {tabs.map((t) => (
            <button key={t.key} type="button" role="tab" aria-selected={t.key === tab} onClick={() => openTab(t.key)}>
              {t.label}
            </button>
          ))}
        </nav>
      )}
      <PageMessageLine state={state} />
      <div className="settings-body">
        {tab && (
          <aside className="settings-sidebar" aria-label="Sections">
            {sectionsOfTab(tab, hiddenSections).map((s) => (
              <button key={s.section} type="button" onClick={() => openTab(tab, s.section)}>
                {s.label}
              </button>
            ))}
          </aside>
        )}
        <div className="settings-panel" role="tabpanel">
          {tab && body[tab]}
        </div>
      </div>
    </div>
  );
}

function PageMessageLine({ state }: { state: SettingsFormState }) {
  if (!state.message) return null;
  return (
    <div role={state.message.kind === "error" ? "alert" : "status"} className={`settings-message settings-message-${state.message.kind}`}>
      <span>{state.message.text}</span>
      <button type="button" aria-label="Dismiss" onClick={() => state.setMessage(null)}>
        ×
      </button>
    </div>
  );
}

export default SettingsPage;
