// How a folder or service tile looks: three colours and a placeholder icon.
import { useState } from "react";
import { hexToHsl, hslToHex, normalizeHexColor, readRecentColors, rememberRecentColor, TILE_ICONS, TILE_SWATCHES } from "../tileTheme";

function ColourField(props: {
  label: string;
  value: string;
  onChange: (hex: string) => void;
  recent: string[];
  onPicked: (hex: string) => void;
}) {
  const [text, setText] = useState(props.value);
  const hex = normalizeHexColor(props.value);
  const hsl = hexToHsl(hex ?? "#000000") ?? { h: 0, s: 0, l: 0 };
  const set = (value: string) => {
    const n = normalizeHexColor(value);
    setText(n ?? "");
    props.onChange(n ?? "");
    if (n) props.onPicked(n);
  };
  const setHsl = (part: "h" | "s" | "l", n: number) => {
    const next = { ...hsl, [part]: Number.isFinite(n) ? n : 0 };
    set(hslToHex(next.h, next.s, next.l));
  };
  return (
    <fieldset className="editor-colour">
      <legend>{props.label}</legend>
      <div className="editor-row">
        {TILE_SWATCHES.map((s) => (
          <button
            key={s.key}
            type="button"
            className="editor-swatch"
            style={{ background: s.hex }}
            aria-label={s.label}
            aria-pressed={hex === s.hex}
            onClick={() => set(s.hex)}
          />
        ))}
        <button type="button" onClick={() => set("")}>
          Default
        </button>
      </div>
      {props.recent.length > 0 && (
        <div className="editor-row" aria-label="Recent colours">
          {props.recent.map((c) => (
            <button key={c} type="button" className="editor-swatch" style={{ background: c }} aria-label={c} onClick={() => set(c)} />
          ))}
        </div>
      )}
      <div className="editor-row">
        <label className="editor-inline">
          Hex
          <input
            value={text}
            size={8}
            onChange={(e) => setText(e.target.value)}
            onBlur={() => (text.trim() ? set(text) : set(""))}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                set(text);
              }
            }}
          />
        </label>
        {(["h", "s", "l"] as const).map((part) => (
          <label key={part} className="editor-inline">
            {part.toUpperCase()}
            <input
              type="number"
              min={0}
              max={part === "h" ? 359 : 100}
              value={hsl[part]}
              onChange={(e) => setHsl(part, Number(e.target.value))}
            />
          </label>
        ))}
        {hex && <span className="editor-swatch" style={{ background: hex }} aria-hidden="true" />}
      </div>
    </fieldset>
  );
}

export interface TileAppearanceValue {
  borderColor: string;
  bgColor: string;
  iconColor: string;
  icon: string | null;
}

export function TileAppearance(props: { value: TileAppearanceValue; onChange: (patch: Partial<TileAppearanceValue>) => void }) {
  const [recent, setRecent] = useState(readRecentColors);
  const picked = (hex: string) => setRecent(rememberRecentColor(hex));
  return (
    <div className="editor-appearance">
      <ColourField
        label="Border colour"
        value={props.value.borderColor}
        recent={recent}
        onPicked={picked}
        onChange={(borderColor) => props.onChange({ borderColor })}
      />
      <ColourField
        label="Background colour"
        value={props.value.bgColor}
        recent={recent}
        onPicked={picked}
        onChange={(bgColor) => props.onChange({ bgColor })}
      />
      <ColourField
        label="Icon colour"
        value={props.value.iconColor}
        recent={recent}
        onPicked={picked}
        onChange={(iconColor) => props.onChange({ iconColor })}
      />
      <fieldset>
        <legend>Placeholder icon</legend>
        <div className="editor-icons">
          <button type="button" aria-pressed={!props.value.icon} onClick={() => props.onChange({ icon: null })}>
            None
          </button>
          {TILE_ICONS.map((name) => (
            <button key={name} type="button" aria-pressed={props.value.icon === name} onClick={() => props.onChange({ icon: name })}>
              {name}
            </button>
          ))}
        </div>
      </fieldset>
    </div>
  );
}
