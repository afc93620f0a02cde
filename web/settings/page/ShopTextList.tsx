// An editable list of the shop's texts (return reasons, categories, conditions) kept in one setting.
import type { SettingsFormState } from "./useSettingsForm";

export const listOf = (v: unknown): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === "string" ? x : String(x ?? ""))) : []);

/** An editable list of texts: one field per entry with remove, and an add button. */
export function TextList({
  state,
  name,
  addLabel,
  placeholder,
  clean,
}: {
  state: SettingsFormState;
  name: string;
  addLabel: string;
  placeholder?: string;
  clean?: (t: string) => string;
}) {
  const items = listOf(state.form[name]);
  const put = (next: string[]) => state.setField(name, next);
  return (
    <div className="settings-list">
      {items.map((item, i) => (
        <div key={i} className="till-row">
          <input
            aria-label={`${addLabel.replace(/^Add /, "")} ${i + 1}`}
            value={item}
            placeholder={placeholder}
            onChange={(e) => put(items.map((x, j) => (j === i ? e.target.value : x)))}
            onBlur={() => clean && put(items.map((x, j) => (j === i ? clean(x) : x)))}
          />
          <button type="button" aria-label="Remove" onClick={() => put(items.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" onClick={() => put([...items, ""])}>
        {addLabel}
      </button>
    </div>
  );
}
