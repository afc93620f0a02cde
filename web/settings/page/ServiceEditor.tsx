// One till service being edited: its name, type, parent category, prices, codes, commission, order,
// whether the till shows it, and the stock item it is linked to.
import { useState, type ReactNode } from "react";
import { useAuth } from "../../auth/AuthContext";
import { getBusinessVocabulary } from "../businessVocabulary";
import { pickerEntryLabel, saveService, subtreeOf, type ServiceDraft, type ServiceNode } from "../serviceTree";
import { Browser, usePickerInventory } from "./catalogueReads";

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

export function ServiceEditor({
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
