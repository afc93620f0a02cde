// A whole-number field of the settings tabs that holds its own text while typing.
import { useId, useState } from "react";
import { commitNumber, typedNumber } from "../templateEditing";

/**
 * A whole-number field: digits only while typing, each number passed on at once; on leaving,
 * empty or unreadable gives the fallback and any other value is limited to the range. Enter leaves.
 */
export function NumberInput({
  label,
  value,
  min,
  max,
  fallback,
  onChange,
}: {
  label: string;
  value: number | undefined;
  min: number;
  max: number;
  fallback: number;
  onChange: (n: number) => void;
}) {
  const id = useId();
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? (typeof value === "number" ? String(value) : "");
  return (
    <span className="settings-number">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        inputMode="numeric"
        size={3}
        value={shown}
        onChange={(e) => {
          const t = typedNumber(e.target.value);
          setText(t.text);
          if (t.value !== null) onChange(t.value);
        }}
        onBlur={() => {
          onChange(commitNumber(shown, min, max, fallback));
          setText(null);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
        }}
      />
    </span>
  );
}
