// Settings → Integrations: the shop's link to a CRM workspace.
import { useCallback, useEffect, useId, useState } from "react";
import { useAuth } from "../../auth/AuthContext";
import { openSignInLink, openWebAddress } from "../../bridge/externalUrl";
import { crmSignInUrl, crmWorkspaceSetupUrl, linkCrmWorkspace, loadCrmLink, unlinkCrm, CRM_APP_URL, type CrmLinkState } from "../crmLink";
import { Section } from "./fields";
import type { PageMessage } from "./useSettingsForm";

type Show = (m: PageMessage) => void;

export function IntegrationsTab({ show }: { show: Show }) {
  const { activeShop, refreshShops } = useAuth();
  const [state, setState] = useState<CrmLinkState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [workspace, setWorkspace] = useState(() => new URLSearchParams(window.location.search).get("linkCrmWorkspace") ?? "");
  const [busy, setBusy] = useState<"link" | "open" | "unlink" | null>(null);
  const fieldId = useId();
  const shop = activeShop ? { id: activeShop.id, name: activeShop.name, crm_workspace_id: activeShop.crm_workspace_id } : null;
  const shopKey = shop ? `${shop.id}|${shop.crm_workspace_id ?? ""}` : "";

  const load = useCallback(async () => {
    if (!activeShop) return;
    const r = await loadCrmLink({ id: activeShop.id, name: activeShop.name, crm_workspace_id: activeShop.crm_workspace_id });
    if (r.ok) setState(r.value);
    else setError(r.error);
    // The shop's identity is what matters here, not the object.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shopKey]);
  useEffect(() => void load(), [load]);

  if (!shop) return <p>Select a shop to manage CRM linking.</p>;
  const linked = state?.linked === true || !!shop.crm_workspace_id;
  return (
    <Section id="settings-integrations-crm" title="Halvorine CRM">
      <p>Link this POS shop to a CRM workspace so customers appear under All / POS / CRM and profiles can open across apps.</p>
      {!state && !error && <p>Loading…</p>}
      {error && <p role="alert">{error}</p>}
      {linked ? (
        <>
          <p>
            <strong>Connected</strong> {state?.workspaceName ?? "CRM workspace"}
            {` · ${state?.workspaceId ?? shop.crm_workspace_id ?? ""}`}
          </p>
          <p>Linked to your shop account — all devices on this shop share this connection.</p>
          <button
            type="button"
            disabled={busy !== null}
            onClick={async () => {
              setBusy("open");
              const r = await crmSignInUrl(shop.id);
              if (r.ok) {
                await openSignInLink(r.value);
                show({ kind: "success", text: "Opening CRM…" });
              } else if (r.error.code === "unreachable" && (await openWebAddress(state?.crmUrl ?? CRM_APP_URL))) {
                show({ kind: "success", text: "Opening CRM website…" });
              } else show({ kind: "error", text: r.error.message });
              setBusy(null);
            }}
          >
            {busy === "open" ? "Opening…" : "Open CRM"}
          </button>
          <button
            type="button"
            disabled={busy !== null}
            onClick={async () => {
              if (!window.confirm("Unlink this shop from Halvorine CRM? Customer cross-links will stop showing until re-linked.")) return;
              setBusy("unlink");
              const r = await unlinkCrm(shop);
              setBusy(null);
              if (!r.ok) return show({ kind: "error", text: r.error });
              setState((s) => (s ? { ...s, linked: false, workspaceId: null, workspaceName: null } : s));
              show({ kind: "success", text: "Unlinked from CRM" });
              await refreshShops();
            }}
          >
            {busy === "unlink" ? "Unlinking…" : "Unlink"}
          </button>
        </>
      ) : (
        <>
          <p>Not connected — CRM customers will not appear in POS until you link a workspace.</p>
          <label htmlFor={fieldId}>Link existing CRM workspace</label>
          <input id={fieldId} placeholder="Paste CRM workspace ID" value={workspace} onChange={(e) => setWorkspace(e.target.value)} />
          <button
            type="button"
            disabled={!workspace.trim() || busy !== null}
            onClick={async () => {
              setBusy("link");
              const r = await linkCrmWorkspace(shop, workspace);
              setBusy(null);
              if (!r.ok) return show({ kind: "error", text: r.error });
              setState(r.value);
              setWorkspace("");
              show({
                kind: "success",
                text: `Linked to CRM workspace “${r.value.workspaceName ?? r.value.workspaceId ?? workspace.trim()}”`,
              });
              await refreshShops();
            }}
          >
            {busy === "link" ? "Linking…" : "Link workspace"}
          </button>
          <small>Find the workspace ID in CRM Settings → Integrations, or ask your CRM admin.</small>
          <a href={crmWorkspaceSetupUrl(state?.crmUrl ?? null, shop.id, shop.name ?? "")} target="_blank" rel="noreferrer">
            Create a new CRM workspace (pre-linked to this shop)
          </a>
        </>
      )}
    </Section>
  );
}
