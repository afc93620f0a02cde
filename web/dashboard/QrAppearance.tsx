// The look of a single code: its size and margin, colours, error correction and the logo laid over it.
import { QR_LEVELS } from "./qrRules";
import type { Look } from "./useQrPreview";

export interface QrLogo {
  on: boolean;
  url: string;
  size: number;
}

export function QrAppearance({
  size,
  onSize,
  look,
  onLook,
  logo,
  onLogo,
}: {
  size: number;
  onSize: (size: number) => void;
  look: Look;
  onLook: (look: Look) => void;
  logo: QrLogo;
  onLogo: (patch: Partial<QrLogo>) => void;
}) {
  return (
    <fieldset>
      <legend>Appearance</legend>
      <label>
        Size (px)
        <input
          type="number"
          min={100}
          max={800}
          step={50}
          value={size}
          onChange={(e) => onSize(clamp(e.target.valueAsNumber, 100, 800, 300))}
        />
      </label>
      <label>
        Margin
        <input
          type="number"
          min={0}
          max={10}
          value={look.margin}
          onChange={(e) => onLook({ ...look, margin: clamp(e.target.valueAsNumber, 0, 10, 2) })}
        />
      </label>
      <ColourField label="Foreground" value={look.dark} onChange={(dark) => onLook({ ...look, dark })} />
      <ColourField label="Background" value={look.light} onChange={(light) => onLook({ ...look, light })} />
      <div className="qr-levels" role="group" aria-label="Error Correction">
        <span>Error Correction</span>
        {QR_LEVELS.map((l) => (
          <button key={l.key} aria-pressed={look.level === l.key} onClick={() => onLook({ ...look, level: l.key })}>
            {l.label}
          </button>
        ))}
        <p className="muted">Higher levels allow logo overlay but create denser codes. Use Q or H for logos.</p>
      </div>
      <label className="inline">
        <input type="checkbox" checked={logo.on} onChange={(e) => onLogo({ on: e.target.checked })} /> Overlay Logo
      </label>
      {logo.on && (
        <>
          <input type="url" placeholder="Logo image URL..." value={logo.url} onChange={(e) => onLogo({ url: e.target.value })} />
          <label>
            Logo Size ({logo.size}%)
            <input type="range" min={10} max={40} step={5} value={logo.size} onChange={(e) => onLogo({ size: Number(e.target.value) })} />
          </label>
        </>
      )}
    </fieldset>
  );
}

function clamp(n: number, lo: number, hi: number, fallback: number): number {
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
}

function ColourField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="qr-colour">
      {label}
      <input
        type="color"
        aria-label={`${label} colour`}
        value={/^#[0-9a-f]{6}$/i.test(value) ? value : "#000000"}
        onChange={(e) => onChange(e.target.value)}
      />
      <input type="text" aria-label={`${label} value`} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}
