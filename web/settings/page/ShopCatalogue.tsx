// Settings → Shop: the logo upload, the repair-intake pickers over the till's service tree, and
// the service tree itself (written straight to the back-end).
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAuth } from "../../auth/AuthContext";
import { ShopLogoUploader } from "../../photos/EntityPhotos";
import { getBusinessVocabulary } from "../businessVocabulary";
import { formatCurrency } from "../formatting";
import {
  draftFromService,
  emptyServiceDraft,
  linkedInventoryOf,
  linkPicker,
  loadPickerInventory,
  loadServices,
  pickerEntryLabel,
  readRepairPickers,
  removeService,
  reorderServices,
  saveService,
  saveServiceOrder,
  setServiceHidden,
  subtreeOf,
  visibleServiceRows,
  type PickerKind,
  type PickerStockItem,
  type ServiceDraft,
  type ServiceNode,
} from "../serviceTree";
import { LOGO_QUEUED_MESSAGE, storeUploadedLogo } from "../shopLogo";
import { useSettings } from "../SettingsProvider";
import { useSettingsParts, type ServiceBrowserProps } from "./settingsParts";
import { pageMessage, type SettingsFormState } from "./useSettingsForm";
import type { Result } from "../../shared/result";
import "./blocks.css";

/** The shop's services, read once per shop and after each change; folders made in a browser join it. */
export function useServices(shopId: string | null) {
  const [services, setServices] = useState<ServiceNode[]>([]);
  const reload = useCallback(async () => {
    if (!shopId) return;
    setServices(await loadServices(shopId, false));
    setServices(await loadServices(shopId));
  }, [shopId]);
  useEffect(() => void reload(), [reload]);
  const add = useCallback((n: ServiceNode) => setServices((all) => (all.some((s) => s.id === n.id) ? all : [...all, n])), []);
  return { services, reload, add };
}

/** The stock items offered to link, read once per shop. */
export function usePickerInventory(shopId: string): PickerStockItem[] {
  const [stock, setStock] = useState<PickerStockItem[]>([]);
  useEffect(() => {
    let alive = true;
    void loadPickerInventory(shopId).then((rows) => alive && setStock(rows));
    return () => {
      alive = false;
    };
  }, [shopId]);
  return stock;
}

/** The uploader of a shop without a logo; the stored address goes into the form and the settings row. */
export function LogoUpload({ state, shopId }: { state: SettingsFormState; shopId: string | null }) {
  const { refresh } = useSettings();
  if (!shopId) return null;
  return (
    <div className="settings-field">
      <span>Company Logo</span>
      <ShopLogoUploader
        shopId={shopId}
        urls={[]}
        onChange={([url]) => {
          if (!url) return;
          state.setField("logo_url", url);
          state.setField("receipt_show_logo", true);
          void storeUploadedLogo(shopId, url).then((r) => {
            state.setMessage(pageMessage(r));
            if (r.ok) void refresh({ silent: true });
          });
        }}
        onOfflineQueued={() => state.setMessage({ kind: "success", text: LOGO_QUEUED_MESSAGE })}
      />
    </div>
  );
}

/** The folder browser of the page areas, when the page was given one. */
function Browser({ props }: { props: ServiceBrowserProps | null }) {
  const { ServiceBrowser } = useSettingsParts();
  if (!props || !ServiceBrowser) return null;
  return <ServiceBrowser {...props} />;
}

const PICKERS: readonly [PickerKind, string][] = [
  ["repair", "Repair work / parts"],
  ["accessory", "Accessories"],
];

export function RepairPickersSection({
  state,
  shopId,
  services,
  onFolderCreated,
}: {
  state: SettingsFormState;
  shopId: string | null;
  services: ServiceNode[];
  onFolderCreated: (n: ServiceNode) => void;
}) {
  const pickers = readRepairPickers(state.form.repair_picker_categories);
  const [browsing, setBrowsing] = useState<{ kind: PickerKind; at?: number } | null>(null);
  const put = (next: typeof pickers) => state.setField("repair_picker_categories", next);
  const linked = [...pickers.repair, ...pickers.accessory];
  const word = (k: PickerKind) => (k === "repair" ? "repair" : "accessory");
  return (
    <div id="settings-shop-repair-pickers" className="settings-subsection">
      <h4>Repair intake: work/parts vs accessories</h4>
      <p>
        Link POS folders or items (POS-style browse) to <strong>Add repair work / parts</strong> and <strong>Add accessory</strong>. Linked
        nodes and everything under folders appear in that browse; hidden POS folders/items stay hidden on the till and repair browse.
      </p>
      {PICKERS.map(([kind, title]) => (
        <div key={kind} role="group" aria-label={title}>
          <h5>{title}</h5>
          <ul className="settings-plain-list">
            {pickers[kind].map((entry, i) => (
              <li key={`${entry}-${i}`}>
                <span>{pickerEntryLabel(services, entry).text}</span>
                <button type="button" onClick={() => setBrowsing({ kind, at: i })}>
                  Change link
                </button>
                <button type="button" onClick={() => put({ ...pickers, [kind]: pickers[kind].filter((_, j) => j !== i) })}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
          <button type="button" onClick={() => setBrowsing({ kind })}>
            Add folder or item…
          </button>
        </div>
      ))}
      {shopId && (
        <Browser
          props={
            browsing
              ? {
                  services,
                  shopId,
                  allowItems: true,
                  title: browsing.at === undefined ? `Add ${word(browsing.kind)} folder or item` : `Change ${word(browsing.kind)} link`,
                  disabledIds: linked.filter((id) => browsing.at === undefined || id !== pickers[browsing.kind][browsing.at]),
                  onSelect: (choice) => {
                    if (choice.id) put(linkPicker(pickers, browsing.kind, choice.id, browsing.at));
                    setBrowsing(null);
                  },
                  onClose: () => setBrowsing(null),
                  onFolderCreated,
                }
              : null
          }
        />
      )}
    </div>
  );
}

function Field({ label, children, hint, check }: { label: string; children: ReactNode; hint?: string; check?: boolean }) {
  if (check)
    return (
      <label className="settings-field settings-toggle">
        {children}
        <span>{label}</span>
        {hint && <small className="settings-hint-line">{hint}</small>}
      </label>
    );
  return (
    <label className="settings-field">
      <span>{label}</span>
      {children}
      {hint && <small>{hint}</small>}
    </label>
  );
}

function ServiceEditor({
  shopId,
  services,
  draft,
  onChange,
  onSaved,
  onCancel,
  onFolderCreated,
}: {
  shopId: string;
  services: ServiceNode[];
  draft: ServiceDraft;
  onChange: (d: ServiceDraft) => void;
  onSaved: (message: string) => void;
  onCancel: () => void;
  onFolderCreated: (n: ServiceNode) => void;
}) {
  const { activeShop } = useAuth();
  const vocabulary = getBusinessVocabulary(activeShop?.shop_type ?? null);
  const [browsing, setBrowsing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stock = usePickerInventory(shopId);
  const [query, setQuery] = useState("");
  const item = draft.type === "item";
  const parent = draft.parent_id ? services.find((s) => s.id === draft.parent_id) : undefined;
  const set = (patch: Partial<ServiceDraft>) => onChange({ ...draft, ...patch });
  const q = query.trim().toLowerCase();
  const matches = stock
    .filter((s) => !q || s.item_name.toLowerCase().includes(q) || (s.category ?? "").toLowerCase().includes(q))
    .slice(0, 20);
  const linkedItem = stock.find((s) => s.id === draft.inventory_id);
  return (
    <div className="panel" role="dialog" aria-label={draft.id ? "Edit POS Service" : "Add POS Service"}>
      <h4>{draft.id ? "Edit POS Service" : "Add POS Service"}</h4>
      {error && <p role="alert">{error}</p>}
      <Field label="Name">
        <input value={draft.name} placeholder={`e.g. ${vocabulary.inventoryExample}`} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Type">
        <select value={draft.type} onChange={(e) => set({ type: e.target.value === "folder" ? "folder" : "item" })}>
          <option value="folder">Folder (category)</option>
          <option value="item">Item (with price)</option>
        </select>
      </Field>
      <div className="settings-field">
        <span>Parent Category</span>
        <span>{parent ? pickerEntryLabel(services, parent.id).text : "Top Level"}</span>
        <button type="button" onClick={() => setBrowsing(true)}>
          Browse…
        </button>
        <small>Open folders like POS, then Select a folder — or use Top Level.</small>
      </div>
      {item && (
        <>
          <Field label="Price" hint="(leave blank to enter at till)">
            <input
              type="number"
              step={0.01}
              placeholder="Set at sale"
              value={draft.price}
              onChange={(e) => set({ price: e.target.value })}
            />
          </Field>
          <Field label="Cost Price">
            <input type="number" step={0.01} value={draft.cost_price} onChange={(e) => set({ cost_price: e.target.value })} />
          </Field>
          <Field
            check
            label="Price includes VAT"
            hint="Uncheck if the price is exclusive — VAT is added at the till and labelled on the receipt."
          >
            <input type="checkbox" checked={draft.tax_included} onChange={(e) => set({ tax_included: e.target.checked })} />
          </Field>
          <Field label="SKU">
            <input value={draft.sku} onChange={(e) => set({ sku: e.target.value })} />
          </Field>
          <Field label="Barcode">
            <input value={draft.barcode} onChange={(e) => set({ barcode: e.target.value })} />
          </Field>
        </>
      )}
      <Field
        check
        label="Commissionable (staff metrics: who adds it on the repair, or who sells it at payment if not already on the ticket)"
        hint="Folders include everything under them (e.g. Cases, Tempered Glass)."
      >
        <input type="checkbox" checked={draft.commissionable} onChange={(e) => set({ commissionable: e.target.checked })} />
      </Field>
      {draft.commissionable && (
        <>
          <Field label="Type">
            <select
              value={draft.commission_type}
              onChange={(e) => set({ commission_type: e.target.value === "fixed" ? "fixed" : "percent" })}
            >
              <option value="percent">Percent %</option>
              <option value="fixed">Fixed £</option>
            </select>
          </Field>
          {draft.commission_type === "percent" ? (
            <Field label="Commission %">
              <input
                type="number"
                step={0.1}
                value={draft.staff_commission_rate}
                onChange={(e) => set({ staff_commission_rate: e.target.value })}
              />
            </Field>
          ) : (
            <Field label="£ per unit">
              <input
                type="number"
                step={0.01}
                value={draft.commission_fixed_amount}
                onChange={(e) => set({ commission_fixed_amount: e.target.value })}
              />
            </Field>
          )}
        </>
      )}
      <Field label="Sort Order">
        <input type="number" value={draft.sort_order} onChange={(e) => set({ sort_order: e.target.value })} />
      </Field>
      <Field check label="Hide from POS till" hint="Hidden items stay in this list (greyed out) but won't appear on the till.">
        <input type="checkbox" checked={draft.is_hidden} onChange={(e) => set({ is_hidden: e.target.checked })} />
      </Field>
      {item && (
        <div className="settings-field" role="group" aria-label="Linked Inventory Product">
          <span>Linked Inventory Product</span>
          <span>{linkedItem ? linkedItem.item_name : "None (standalone service)"}</span>
          <input aria-label="Search inventory" value={query} onChange={(e) => setQuery(e.target.value)} />
          <button type="button" onClick={() => set({ inventory_id: null })}>
            None (standalone service)
          </button>
          {matches.length === 0 ? (
            <small>No inventory items found.</small>
          ) : (
            <ul className="settings-plain-list">
              {matches.map((s) => (
                <li key={s.id}>
                  <button type="button" aria-pressed={s.id === draft.inventory_id} onClick={() => set({ inventory_id: s.id })}>
                    {s.item_name} {s.category ? `(${s.category})` : ""}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <small>Linking an inventory product will show its image and category in the POS, and stock will be deducted on sale.</small>
        </div>
      )}
      <Field
        label="Tile image URL"
        hint={
          item
            ? "Optional image shown on the service tile in POS."
            : "Optional image shown on the category tile in POS (e.g. photo of parts shelf). Set in Compact tile mode for best results."
        }
      >
        <input type="url" value={draft.image_url} onChange={(e) => set({ image_url: e.target.value })} />
      </Field>
      <button
        type="button"
        className="till-primary"
        onClick={async () => {
          const r = await saveService(shopId, draft);
          if (!r.ok) return setError(r.error);
          onSaved(r.value);
        }}
      >
        Save Service
      </button>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
      <Browser
        props={
          browsing
            ? {
                services: services.filter((s) => s.type === "folder"),
                shopId,
                allowTopLevel: true,
                title: "Parent Category",
                excludeSubtreeId: draft.id ?? null,
                disabledIds: subtreeOf(services, draft.id),
                onSelect: (choice) => {
                  set({ parent_id: choice.id });
                  setBrowsing(false);
                },
                onClose: () => setBrowsing(false),
                onFolderCreated,
              }
            : null
        }
      />
    </div>
  );
}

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
