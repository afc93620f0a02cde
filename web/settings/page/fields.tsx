// The few controls the settings tabs are made of: a section, a text or number field, a switch,
// a select. Each reads and writes one key of the settings form.
import { useId, type ReactNode } from "react";
import type { SettingsFormState } from "./useSettingsForm";
import { DayField } from "../../shared/DayField";

export function Section({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section id={id} className="panel settings-section" aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

type FormProps = { state: SettingsFormState; name: string; label: string; hint?: string };

const asText = (v: unknown) => (typeof v === "string" || typeof v === "number" ? String(v) : "");

export function TextField({
  state,
  name,
  label,
  hint,
  multiline,
  type = "text",
  placeholder,
}: FormProps & { multiline?: boolean; type?: string; placeholder?: string }) {
  const id = useId();
  const value = asText(state.form[name]);
  const onChange = (text: string) => state.setField(name, text);
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      {multiline ? (
        <textarea id={id} rows={3} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input id={id} type={type} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
      {hint && <small>{hint}</small>}
    </div>
  );
}

/** A number field; empty or unreadable input stores `fallback`. */
export function NumberField({ state, name, label, hint, fallback, step }: FormProps & { fallback: number; step?: number }) {
  const id = useId();
  const value = state.form[name];
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="number"
        step={step}
        value={typeof value === "number" ? value : ""}
        onChange={(e) => {
          const n = Number(e.target.value);
          state.setField(name, e.target.value.trim() === "" || !Number.isFinite(n) ? fallback : n);
        }}
      />
      {hint && <small>{hint}</small>}
    </div>
  );
}

export function Toggle({ state, name, label, hint }: FormProps) {
  const id = useId();
  return (
    <div className="settings-field settings-toggle">
      <input
        id={id}
        type="checkbox"
        role="switch"
        checked={state.form[name] === true}
        onChange={(e) => state.setField(name, e.target.checked)}
      />
      <label htmlFor={id}>{label}</label>
      {hint && <small>{hint}</small>}
    </div>
  );
}

/** A list of choices; `numeric` stores the chosen value as a number. */
export function SelectField({
  state,
  name,
  label,
  options,
  numeric,
}: FormProps & { options: readonly (readonly [string, string])[]; numeric?: boolean }) {
  return (
    <LooseSelect
      label={label}
      value={asText(state.form[name])}
      options={options}
      onChange={(v) => state.setField(name, numeric ? Number(v) : v)}
    />
  );
}

/** A list of choices that holds its value outside the settings form. */
export function LooseSelect({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly (readonly [string, string])[];
  onChange: (v: string) => void;
}) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </div>
  );
}

export function SaveButton({ state, label }: { state: SettingsFormState; label: string }) {
  return (
    <button type="button" className="till-primary" disabled={state.saving} onClick={() => void state.save()}>
      {state.saving ? "Saving…" : label}
    </button>
  );
}

/** A field that holds its own text outside the settings form (editors of their own rows). */
export function LooseField({
  label,
  value,
  onChange,
  type = "text",
  placeholder,
  hint,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  type?: string;
  placeholder?: string;
  hint?: string;
}) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      {type === "date" ? (
        // Days are written day first, as the shop writes them, whatever language the webview started in.
        <DayField id={id} label={label} value={value} onChange={onChange} />
      ) : (
        <input
          id={id}
          type={type}
          autoComplete={type === "password" ? "off" : undefined}
          value={value}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
      {hint && <small>{hint}</small>}
    </div>
  );
}
