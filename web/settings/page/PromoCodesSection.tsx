// Settings → Commerce → Promo Codes: the shop's codes, their form and their status.
import { useCallback, useEffect, useId, useState } from "react";
import {
  deletePromoCode,
  draftFromPromo,
  emptyPromoDraft,
  loadPromoCodes,
  promoStatus,
  randomPromoCode,
  savePromoCode,
  type PromoCodeRow,
  type PromoDraft,
} from "../promoCodes";
import { LooseField, Section } from "./fields";
import { pageMessage, type PageMessage } from "./useSettingsForm";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../../data/backendErrors";

const POSITIONS = [
  ["before_items", "Before items"],
  ["after_items", "After items"],
  ["after_totals", "After totals"],
  ["after_footer", "After footer"],
] as const;

function PromoForm({
  draft,
  onChange,
  onSave,
  onCancel,
}: {
  draft: PromoDraft;
  onChange: (d: PromoDraft) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const set = (patch: Partial<PromoDraft>) => onChange({ ...draft, ...patch });
  const ids = { type: useId(), filter: useId(), position: useId(), format: useId() };
  return (
    <div className="panel promo-form" role="group" aria-label={draft.id ? "Edit Promo Code" : "New Promo Code"}>
      <h4>{draft.id ? "Edit Promo Code" : "New Promo Code"}</h4>
      <h5>Code &amp; discount</h5>
      <LooseField
        label="Code customers type or scan"
        placeholder="e.g. SUMMER25"
        value={draft.code}
        onChange={(v) => set({ code: v.toUpperCase() })}
      />
      <button type="button" onClick={() => set({ code: randomPromoCode() })}>
        Random
      </button>
      <label htmlFor={ids.type}>Discount type</label>
      <select id={ids.type} value={draft.type} onChange={(e) => set({ type: e.target.value as PromoDraft["type"] })}>
        <option value="fixed">Fixed amount (£)</option>
        <option value="percent">Percentage (%)</option>
      </select>
      <LooseField
        label="Discount value"
        type="number"
        value={draft.value}
        onChange={(v) => set({ value: v })}
        hint="Leave blank only when editing — enter amount for new codes."
      />
      <LooseField
        label="Minimum order (£)"
        type="number"
        value={draft.minOrder}
        onChange={(v) => set({ minOrder: v })}
        hint="0 = no minimum"
      />
      <LooseField
        label="Max redemptions"
        type="number"
        value={draft.maxUses}
        onChange={(v) => set({ maxUses: v })}
        hint="Blank = unlimited"
      />
      <h5>Validity &amp; status</h5>
      <LooseField label="Valid from" type="date" value={draft.validFrom} onChange={(v) => set({ validFrom: v })} />
      <LooseField
        label="Valid until"
        type="date"
        value={draft.validUntil}
        onChange={(v) => set({ validUntil: v })}
        hint="Blank = no expiry"
      />
      <label>
        <input type="checkbox" checked={draft.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
        Active (can be used)
      </label>
      <label>
        <input type="checkbox" checked={draft.autoGenerate} onChange={(e) => set({ autoGenerate: e.target.checked })} />
        Auto-create on every sale (legacy — prefer Auto rules above)
      </label>
      <h5>Where it applies</h5>
      <label htmlFor={ids.filter}>Line types in basket</label>
      <select
        id={ids.filter}
        value={draft.productTypeFilter}
        onChange={(e) => set({ productTypeFilter: e.target.value as PromoDraft["productTypeFilter"] })}
      >
        <option value="all">All line types</option>
        <option value="inventory">Inventory products only</option>
        <option value="service">Services only</option>
        <option value="repair">Repairs only</option>
      </select>
      <label>
        <input type="checkbox" checked={draft.showOnReceipt} onChange={(e) => set({ showOnReceipt: e.target.checked })} />
        Also print on receipt when used as basket discount
      </label>
      <h5>Receipt printing</h5>
      <label htmlFor={ids.position}>Position on receipt</label>
      <select id={ids.position} value={draft.receiptPosition} onChange={(e) => set({ receiptPosition: e.target.value })}>
        {POSITIONS.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
      <label htmlFor={ids.format}>Scannable format</label>
      <select
        id={ids.format}
        value={draft.barcodeFormat}
        onChange={(e) => set({ barcodeFormat: e.target.value as PromoDraft["barcodeFormat"] })}
      >
        <option value="QR">QR code</option>
        <option value="CODE128">CODE128 barcode</option>
      </select>
      <LooseField
        label="Message above code on receipt"
        placeholder="e.g. Thank you! Scan for 10% off your next visit."
        value={draft.receiptMessage}
        onChange={(v) => set({ receiptMessage: v })}
      />
      <button type="button" onClick={onSave}>
        {draft.id ? "Update" : "Create"}
      </button>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

export function PromoCodesSection({ shopId, show }: { shopId: string; show: (m: PageMessage) => void }) {
  const [codes, setCodes] = useState<(PromoCodeRow & Record<string, unknown>)[]>([]);
  const [draft, setDraft] = useState<PromoDraft | null>(null);
  const reload = useCallback(async () => {
    try {
      setCodes(await loadPromoCodes(shopId));
    } catch (err) {
      show({ kind: "error", text: shownBackendError(err, String(err), NO_ANSWER_READ_MESSAGE) });
    }
  }, [shopId, show]);
  useEffect(() => void reload(), [reload]);
  return (
    <Section id="settings-com-promo-codes" title="Promo Codes">
      {!draft && (
        <button type="button" onClick={() => setDraft(emptyPromoDraft())}>
          Add Promo Code
        </button>
      )}
      {draft && (
        <PromoForm
          draft={draft}
          onChange={setDraft}
          onCancel={() => setDraft(null)}
          onSave={async () => {
            const r = await savePromoCode(shopId, draft);
            show(pageMessage(r));
            if (!r.ok) return;
            setDraft(null);
            await reload();
          }}
        />
      )}
      {codes.length === 0 ? (
        <p>No promo codes yet. Click "Add Promo Code" to create one.</p>
      ) : (
        <table>
          <thead>
            <tr>
              {["Code", "Type", "Value", "Uses", "Min Order", "Expires", "Status", "Actions"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {codes.map((c) => {
              const status = promoStatus(c);
              return (
                <tr key={c.id}>
                  <td>{c.code}</td>
                  <td>{c.type === "percent" ? "%" : "£"}</td>
                  <td>{c.type === "percent" ? `${c.value}%` : `£${c.value}`}</td>
                  <td>{`${c.uses_count ?? 0}${c.max_uses !== null && c.max_uses !== undefined ? ` / ${c.max_uses}` : ""}`}</td>
                  <td>{c.min_order_amount ? `£${c.min_order_amount}` : "—"}</td>
                  <td>{c.valid_until ? new Date(c.valid_until).toLocaleDateString("en-GB") : "—"}</td>
                  <td className={status === "Active" ? "settings-ok" : "settings-bad"}>{status}</td>
                  <td>
                    <button type="button" onClick={() => setDraft(draftFromPromo(c))}>
                      Edit
                    </button>
                    <button
                      type="button"
                      onClick={async () => {
                        if (!window.confirm("Delete this promo code?")) return;
                        const r = await deletePromoCode(shopId, c.id);
                        if (!r.ok) show({ kind: "error", text: r.error || "Delete failed" });
                        else await reload();
                      }}
                    >
                      Delete
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Section>
  );
}
