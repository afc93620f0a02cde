// Settings → POS Services: the till's service tree, each service edited in place.
import { useMemo, useState } from "react";
import { formatCurrency } from "../formatting";
import {
  draftFromService,
  emptyServiceDraft,
  linkedInventoryOf,
  removeService,
  reorderServices,
  saveServiceOrder,
  setServiceHidden,
  visibleServiceRows,
  type ServiceDraft,
  type ServiceNode,
} from "../serviceTree";
import { useSettingsParts } from "./settingsParts";
import type { SettingsFormState } from "./useSettingsForm";
import { ServiceEditor } from "./ServiceEditor";
import type { Result } from "../../shared/result";

export function ServiceTreeSection({
  state,
  shopId,
  services,
  reload,
  onFolderCreated,
}: {
  state: SettingsFormState;
  shopId: string | null;
  services: ServiceNode[];
  reload: () => Promise<void>;
  onFolderCreated: (n: ServiceNode) => void;
}) {
  const { removeServiceLinks } = useSettingsParts();
  const [open, setOpen] = useState<Set<string>>(() => new Set());
  const [draft, setDraft] = useState<ServiceDraft | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const rows = useMemo(() => visibleServiceRows(services, open), [services, open]);
  const currency = String(state.form.currency_code || "GBP");
  const report = (r: Result<string | void>) => {
    if (!r.ok) state.setMessage({ kind: "error", text: r.error });
    else if (r.value) state.setMessage({ kind: "success", text: r.value });
  };
  if (!shopId) return null;
  const edit = async (node: ServiceNode) => setDraft(draftFromService(node, await linkedInventoryOf(shopId, node.id)));
  return (
    <section id="settings-shop-pos-catalog" className="panel settings-section" aria-label="POS Services & Categories">
      <h3>POS Services & Categories</h3>
      <p>Hierarchical categories and services shown in the POS. Create folders (categories) and items (services with prices).</p>
      <div className="settings-actions">
        <strong>{`Service Tree (${services.length} items)`}</strong>
        <button type="button" onClick={() => setDraft(emptyServiceDraft(null, "folder"))}>
          Add category
        </button>
      </div>
      {draft && (
        <ServiceEditor
          shopId={shopId}
          services={services}
          draft={draft}
          onChange={setDraft}
          onCancel={() => setDraft(null)}
          onFolderCreated={onFolderCreated}
          onSaved={async (message) => {
            setDraft(null);
            state.setMessage({ kind: "success", text: message });
            await reload();
          }}
        />
      )}
      {rows.length === 0 ? (
        <p>No POS services configured.</p>
      ) : (
        <ul className="settings-service-tree" aria-label="Service Tree">
          {rows.map(({ node, depth, hasChildren }) => (
            <li
              key={node.id}
              draggable
              style={{ paddingLeft: 8 + depth * 16, opacity: node.is_hidden || node.is_active === false ? 0.55 : 1 }}
              onDragStart={() => setDragged(node.id)}
              onDragOver={(e) => e.preventDefault()}
              onDrop={async () => {
                if (!dragged) return;
                const changes = reorderServices(services, dragged, node.id);
                setDragged(null);
                if (!changes.length) return;
                report(await saveServiceOrder(shopId, changes));
                await reload();
              }}
            >
              {node.type === "folder" ? (
                <button
                  type="button"
                  aria-expanded={open.has(node.id)}
                  aria-label={`${open.has(node.id) ? "Close" : "Open"} ${node.name}`}
                  disabled={!hasChildren}
                  onClick={() =>
                    setOpen((o) => {
                      const next = new Set(o);
                      if (next.has(node.id)) next.delete(node.id);
                      else next.add(node.id);
                      return next;
                    })
                  }
                >
                  {open.has(node.id) ? "▾" : "▸"}
                </button>
              ) : (
                <span aria-hidden="true">•</span>
              )}
              {node.image_url && <img src={node.image_url} alt="" width={20} height={20} />}
              <span>{node.name}</span>
              {node.is_active === false ? <small>(removed)</small> : node.is_hidden ? <small>(hidden)</small> : null}
              {node.type === "item" && node.price !== null && node.price !== undefined && (
                <span>{formatCurrency(node.price, currency)}</span>
              )}
              {node.type === "folder" && (
                <button type="button" title="Add inside this folder" onClick={() => setDraft(emptyServiceDraft(node.id))}>
                  Add
                </button>
              )}
              <button
                type="button"
                onClick={async () => {
                  report(await setServiceHidden(shopId, node.id, !node.is_hidden));
                  await reload();
                }}
              >
                {node.is_hidden ? "Show in POS" : "Hide from POS"}
              </button>
              <button type="button" onClick={() => void edit(node)}>
                Edit
              </button>
              <button
                type="button"
                aria-label={`Delete ${node.name}`}
                onClick={async () => {
                  if (!window.confirm("Delete this POS service?")) return;
                  report(await removeService(shopId, node.id, removeServiceLinks ?? (async () => undefined)));
                  await reload();
                }}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <small>
        Drag rows to reorder. Hidden items stay here but are removed from the till. Removed items can be restored by editing the linked
        product and re-selecting folders.
      </small>
    </section>
  );
}
