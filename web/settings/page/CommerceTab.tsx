// Settings → Commerce: the checkout's tenders and drawer switches, presets and automatic promo rules
// (saved with the form), and the shop's payment gateways, registered terminals and promo codes
// (written straight to the back-end; a gateway's secret fields are write-only).
import { useCallback, useEffect, useId, useState } from "react";
import {
  connectionIcon,
  deleteGateway,
  GATEWAY_PROVIDERS,
  loadGateways,
  loadTerminals,
  saveGateway,
  setDefaultMethod,
  setGatewayEnabled,
  toggleDrawerMethod,
  toggleShownMethod,
  type GatewayDraft,
  type HeldGateway,
  type TerminalRow,
} from "../commerceSettings";
import { drawerMethodSwitches, PAYMENT_METHODS, shownMethodSwitches } from "../paymentMethods";
import { SaveButton, Section } from "./fields";
import { PromoCodesSection } from "./PromoCodesSection";
import "./blocks.css";
import { AutoRulesSection, CheckoutPresetsSection } from "./PromoRulesSections";
import type { SettingsFormState } from "./useSettingsForm";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../../data/backendErrors";

function CheckoutTable({ state }: { state: SettingsFormState }) {
  const shown = shownMethodSwitches(state.form.pos_enabled_payment_methods);
  const drawer = drawerMethodSwitches(state.form.open_drawer_on_payment_methods);
  const onlyOne = PAYMENT_METHODS.filter((m) => shown[m.value]).length === 1;
  const apply = (next: Record<string, unknown>) => {
    for (const key of ["pos_enabled_payment_methods", "open_drawer_on_payment_methods", "default_pos_payment_method"]) {
      if (next[key] !== state.form[key]) state.setField(key, next[key]);
    }
  };
  return (
    <Section id="settings-com-checkout" title="POS checkout & till drawer">
      <p>Choose which tenders appear at checkout, the default method, and which ones open the cash drawer (via the receipt printer).</p>
      <table>
        <thead>
          <tr>
            <th>Method</th>
            <th>Show in POS</th>
            <th>Open till drawer</th>
            <th>Default</th>
          </tr>
        </thead>
        <tbody>
          {PAYMENT_METHODS.map(({ value, label }) => (
            <tr key={value}>
              <td>{label}</td>
              <td>
                <input
                  type="checkbox"
                  aria-label={`Show ${label} at POS checkout`}
                  title={onlyOne && shown[value] ? "At least one method must stay visible" : `Show ${label} at POS checkout`}
                  checked={shown[value] === true}
                  onChange={() => apply(toggleShownMethod(state.form, value))}
                />
              </td>
              <td>
                <button type="button" aria-label={`${label} drawer`} onClick={() => apply(toggleDrawerMethod(state.form, value))}>
                  {drawer[value] ? "Opens drawer" : "No drawer"}
                </button>
              </td>
              <td>
                <input
                  type="radio"
                  name="default-method"
                  aria-label={`Use ${label} as default`}
                  title={shown[value] ? `Use ${label} as default` : "Enable in POS first"}
                  disabled={!shown[value]}
                  checked={state.form.default_pos_payment_method === value}
                  onChange={() => apply(setDefaultMethod(state.form, value))}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <small>
        Opening checkout always starts on the default. After each sale the till resets to that default. Drawer kick pulses through the
        connected receipt printer — if the drawer is not wired, nothing happens.
      </small>
      <SaveButton state={state} label="Save" />
    </Section>
  );
}

const emptyDraft = (): GatewayDraft => ({ provider: "test", display_name: "", enabled: true, config: {}, secrets: {} });

function GatewayForm({
  draft,
  kept,
  onChange,
  onSave,
  onCancel,
}: {
  draft: GatewayDraft;
  kept: string[];
  onChange: (d: GatewayDraft) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const id = useId();
  const provider = GATEWAY_PROVIDERS.find((p) => p.key === draft.provider);
  return (
    <div className="panel" aria-label={draft.id ? "Edit Gateway" : "New Payment Gateway"} role="group">
      <h4>{draft.id ? "Edit Gateway" : "New Payment Gateway"}</h4>
      <label htmlFor={`${id}-p`}>Provider</label>
      <select
        id={`${id}-p`}
        value={draft.provider}
        onChange={(e) => onChange({ ...draft, provider: e.target.value, config: {}, secrets: {} })}
      >
        {GATEWAY_PROVIDERS.map((p) => (
          <option key={p.key} value={p.key}>
            {p.name}
          </option>
        ))}
      </select>
      <label htmlFor={`${id}-n`}>Display Name</label>
      <input
        id={`${id}-n`}
        placeholder="e.g. Counter Terminal"
        value={draft.display_name}
        onChange={(e) => onChange({ ...draft, display_name: e.target.value })}
      />
      {provider?.fields.map((field) => (
        <div key={field.key} className="settings-field">
          <label htmlFor={`${id}-${field.key}`}>{field.label}</label>
          {field.kind === "password" ? (
            <>
              <input
                id={`${id}-${field.key}`}
                type="password"
                autoComplete="off"
                placeholder={kept.includes(field.key) ? "Saved — type to replace" : ""}
                value={draft.secrets[field.key] ?? ""}
                onChange={(e) => onChange({ ...draft, secrets: { ...draft.secrets, [field.key]: e.target.value } })}
              />
              {kept.includes(field.key) && <small>{`${field.label} is set.`}</small>}
            </>
          ) : (
            <input
              id={`${id}-${field.key}`}
              type={field.kind}
              value={String(draft.config[field.key] ?? "")}
              onChange={(e) =>
                onChange({
                  ...draft,
                  config: { ...draft.config, [field.key]: field.kind === "number" ? Number(e.target.value) : e.target.value },
                })
              }
            />
          )}
        </div>
      ))}
      <label>
        <input type="checkbox" checked={draft.enabled} onChange={(e) => onChange({ ...draft, enabled: e.target.checked })} />
        Enabled
      </label>
      <button type="button" onClick={onSave}>
        {draft.id ? "Update" : "Create"}
      </button>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

function GatewaysSection({ shopId }: { shopId: string }) {
  const [gateways, setGateways] = useState<HeldGateway[]>([]);
  const [terminals, setTerminals] = useState<TerminalRow[]>([]);
  const [draft, setDraft] = useState<GatewayDraft | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reload = useCallback(async () => {
    try {
      setGateways(await loadGateways(shopId));
      setTerminals(await loadTerminals(shopId));
    } catch (err) {
      setError(shownBackendError(err, String(err), NO_ANSWER_READ_MESSAGE));
    }
  }, [shopId]);
  useEffect(() => void reload(), [reload]);
  const editing = draft?.id ? gateways.find((g) => g.id === draft.id) : undefined;
  return (
    <Section id="settings-com-gateways" title="Payment Gateways">
      {error && <p role="alert">{error}</p>}
      {!draft && (
        <button type="button" onClick={() => setDraft(emptyDraft())}>
          Add Gateway
        </button>
      )}
      {draft && (
        <GatewayForm
          draft={draft}
          kept={editing && editing.provider === draft.provider ? (editing.config_secrets_set ?? []) : []}
          onChange={setDraft}
          onCancel={() => setDraft(null)}
          onSave={async () => {
            const r = await saveGateway(shopId, draft, gateways.length);
            if (!r.ok) return setError(r.error || "Could not save the gateway");
            setError(null);
            setDraft(null);
            await reload();
          }}
        />
      )}
      {gateways.length === 0 ? (
        <p>No payment gateways configured. Click "Add Gateway" to set one up.</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Name</th>
              <th>Provider</th>
              <th>Status</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {gateways.map((g) => (
              <tr key={g.id}>
                <td>{g.display_name}</td>
                <td>{GATEWAY_PROVIDERS.find((p) => p.key === g.provider)?.name ?? g.provider}</td>
                <td>
                  <button type="button" onClick={async () => (await setGatewayEnabled(shopId, g.id, !g.enabled), await reload())}>
                    {g.enabled ? "Enabled" : "Disabled"}
                  </button>
                </td>
                <td>
                  <button
                    type="button"
                    onClick={() =>
                      setDraft({
                        id: g.id,
                        provider: g.provider,
                        display_name: g.display_name ?? "",
                        enabled: g.enabled ?? false,
                        config: { ...g.config },
                        secrets: {},
                      })
                    }
                  >
                    Edit
                  </button>
                  <button
                    type="button"
                    onClick={async () => {
                      if (!window.confirm("Delete this payment gateway?")) return;
                      await deleteGateway(shopId, g.id);
                      await reload();
                    }}
                  >
                    Delete
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {terminals.length > 0 && <RegisteredTerminals terminals={terminals} />}
    </Section>
  );
}

function RegisteredTerminals({ terminals }: { terminals: TerminalRow[] }) {
  return (
    <div role="group" aria-label="Registered Terminals">
      <h4>Registered Terminals</h4>
      <ul className="settings-plain-list">
        {terminals.map((t) => (
          <li key={t.id}>
            <span className="settings-badge" aria-label={t.connection_type ?? "unknown connection"} title={t.connection_type ?? ""}>
              {connectionIcon(t.connection_type)}
            </span>{" "}
            <strong>{t.display_name || t.terminal_id}</strong> <small>{t.status ?? ""}</small> <code>{t.terminal_id ?? ""}</code>{" "}
            <small>{t.connection_address ?? ""}</small>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function CommerceTab({ state, shopId }: { state: SettingsFormState; shopId: string }) {
  return (
    <>
      <CheckoutTable state={state} />
      <GatewaysSection shopId={shopId} />
      <section id="settings-com-promo" className="panel settings-section" aria-label="Promotions">
        <CheckoutPresetsSection state={state} />
        <AutoRulesSection state={state} shopId={shopId} />
        <PromoCodesSection shopId={shopId} show={state.setMessage} />
      </section>
    </>
  );
}
