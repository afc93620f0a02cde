// The Shop tab's repair status editor and the status prompt after a till payment (directors only).
import { useState } from "react";
import type { RepairStatus } from "../repairStatuses";
import {
  addStatus,
  colorChoiceOf,
  defaultStatuses,
  editorStatuses,
  moveStatus,
  promptRows,
  relabelStatus,
  removeStatus,
  STATUS_COLOR_NAMES,
  statusColorClass,
} from "../repairStatusEditor";
import { Section } from "./fields";
import type { SettingsFormState } from "./useSettingsForm";

export function RepairStatusesSection({ state }: { state: SettingsFormState }) {
  const [showKeys, setShowKeys] = useState(false);
  const statuses = editorStatuses(state.form.repair_statuses);
  const put = (next: RepairStatus[]) => state.setField("repair_statuses", next);
  const prompt = (state.form.pos_repair_status_prompt as { enabled?: boolean; status_keys?: string[] } | undefined) ?? {};
  const rows = promptRows(statuses, prompt.status_keys ?? []);
  const putPrompt = (enabled: boolean, list: { status: RepairStatus; included: boolean }[]) =>
    state.setField("pos_repair_status_prompt", { enabled, status_keys: list.filter((r) => r.included).map((r) => r.status.key) });
  return (
    <Section id="settings-shop-repair-statuses" title="Repair Statuses">
      <p>
        Add, remove, rename, and colour-code statuses shown on repair tickets. Custom statuses are saved with the repair — use short labels
        staff will recognise (e.g. Parts to order).
      </p>
      {statuses.map((s, i) => (
        <div key={i} className="till-row">
          <button type="button" aria-label={`Move ${s.label} up`} disabled={i === 0} onClick={() => put(moveStatus(statuses, i, -1))}>
            ↑
          </button>
          <button
            type="button"
            aria-label={`Move ${s.label} down`}
            disabled={i === statuses.length - 1}
            onClick={() => put(moveStatus(statuses, i, 1))}
          >
            ↓
          </button>
          {showKeys && (
            <input
              aria-label={`Key of ${s.label}`}
              value={s.key}
              onChange={(e) => put(statuses.map((x, j) => (j === i ? { ...x, key: e.target.value.replace(/\s/g, "_").toLowerCase() } : x)))}
            />
          )}
          <input aria-label="Display label" value={s.label} onChange={(e) => put(relabelStatus(statuses, i, e.target.value))} />
          <select
            aria-label={`Colour of ${s.label}`}
            value={colorChoiceOf(s.color)}
            onChange={(e) => put(statuses.map((x, j) => (j === i ? { ...x, color: e.target.value } : x)))}
          >
            {STATUS_COLOR_NAMES.map((name) => (
              <option key={name} value={statusColorClass(name)}>
                {name}
              </option>
            ))}
          </select>
          <span className={`badge ${colorChoiceOf(s.color)}`}>{s.label}</span>
          <button
            type="button"
            aria-label="Remove status"
            onClick={() => {
              const next = removeStatus(statuses, i);
              if (next) put(next);
              else window.alert("Keep at least one repair status.");
            }}
          >
            ×
          </button>
        </div>
      ))}
      <div className="settings-actions">
        <button type="button" onClick={() => put(addStatus(statuses))}>
          Add Status
        </button>
        <button type="button" onClick={() => put(defaultStatuses())}>
          Reset to Defaults
        </button>
        <button type="button" onClick={() => setShowKeys((v) => !v)}>
          {showKeys ? "Hide keys" : "Show keys"}
        </button>
      </div>
      <label>
        <input type="checkbox" checked={prompt.enabled !== false} onChange={(e) => putPrompt(e.target.checked, rows)} />
        Prompt for repair status after POS payment
      </label>
      <small>After paying a repair ticket in POS, staff can pick a new status without opening Repairs.</small>
      {prompt.enabled !== false && (
        <>
          <p>Choose which statuses appear on the popup and their order (top to bottom, left to right).</p>
          {rows.map((r, i) => (
            <div key={r.status.key} className="till-row">
              <input
                type="checkbox"
                aria-label={`Include ${r.status.label}`}
                checked={r.included}
                onChange={() =>
                  putPrompt(
                    true,
                    rows.map((x, j) => (j === i ? { ...x, included: !x.included } : x)),
                  )
                }
              />
              <button
                type="button"
                aria-label={`Move ${r.status.label} up in the prompt`}
                disabled={i === 0}
                onClick={() => putPrompt(true, moveStatus(rows, i, -1))}
              >
                ↑
              </button>
              <button
                type="button"
                aria-label={`Move ${r.status.label} down in the prompt`}
                disabled={i === rows.length - 1}
                onClick={() => putPrompt(true, moveStatus(rows, i, 1))}
              >
                ↓
              </button>
              <span>{r.status.label}</span>
            </div>
          ))}
        </>
      )}
    </Section>
  );
}
