/**
 * The Niimbot label layout preview: the label at 203 dpi with its content area and the name, barcode,
 * price and SKU where the layout puts them, with the content scale and the positions from the top,
 * which are kept on this device as they change.
 */
import { useEffect, useState } from "react";
import JsBarcode from "jsbarcode";
import {
  niimbotLayout,
  pointsToDots,
  readNiimbotSettings,
  saveNiimbotSettings,
  stepContentScale,
  type NiimbotItem,
  type NiimbotOffsets,
  type NiimbotSettings,
} from "./niimbotLayout";

const SAMPLE: NiimbotItem = { name: "iPhone 15 Pro Max", barcode: "123456789012", price: "£1,199.00", sku: "DEMO-001" };

const SLIDERS: [keyof NiimbotOffsets, string][] = [
  ["nameY", "Name"],
  ["barcodeY", "Barcode"],
  ["priceY", "Price"],
  ["skuY", "SKU"],
];

function drawPreview(item: NiimbotItem, widthMm: number, heightMm: number, s: NiimbotSettings): string {
  const { W, H, parts } = niimbotLayout(item, widthMm, heightMm, s);
  const canvas = document.createElement("canvas");
  canvas.width = W;
  canvas.height = H;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas context unavailable");
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, W, H);
  ctx.strokeStyle = "#d1d5db";
  ctx.lineWidth = 1;
  ctx.strokeRect(0.5, 0.5, W - 1, H - 1);
  // The content area: the label times the content scale, centred.
  const k = s.contentScale;
  const ax = (W - W * k) / 2;
  const ay = (H - H * k) / 2;
  ctx.fillStyle = "#f8fafc";
  ctx.fillRect(ax, ay, W * k, H * k);
  ctx.setLineDash([4, 3]);
  ctx.strokeStyle = "#cbd5e1";
  ctx.strokeRect(ax + 0.5, ay + 0.5, W * k - 1, H * k - 1);
  ctx.setLineDash([]);
  ctx.fillStyle = "#000000";
  ctx.textBaseline = "top";
  for (const p of parts) {
    if (p.kind === "text") {
      ctx.font = `${p.bold ? "bold " : ""}${Math.max(8, pointsToDots(p.sizePt) * k)}px Arial, Helvetica, sans-serif`;
      ctx.fillText(p.text, ax + p.x * k, ay + p.y * k);
      continue;
    }
    const bars = document.createElement("canvas");
    try {
      JsBarcode(bars, p.code, { format: "CODE128", displayValue: false, margin: 0, height: Math.max(1, p.height) });
      ctx.drawImage(bars, ax + p.x * k, ay + p.y * k, p.width * k, p.height * k);
    } catch {
      // A code the maker cannot draw leaves its place empty.
    }
  }
  return canvas.toDataURL("image/png");
}

export function LabelPreview(props: { item?: NiimbotItem; widthMm: number; heightMm: number }) {
  const { name, barcode, price, sku } = props.item ?? SAMPLE;
  const { widthMm, heightMm } = props;
  const [settings, setSettings] = useState(readNiimbotSettings);
  const [image, setImage] = useState({ url: "", building: true });
  const change = (next: NiimbotSettings) => {
    setSettings(next);
    saveNiimbotSettings(next);
  };

  useEffect(() => {
    let alive = true;
    setImage((i) => ({ ...i, building: true }));
    const t = setTimeout(() => {
      let url: string | null = null;
      try {
        url = drawPreview({ name, barcode, price, sku }, widthMm, heightMm, settings);
      } catch {
        // A failed drawing leaves the old image.
      }
      if (alive) setImage((i) => ({ url: url ?? i.url, building: false }));
    }, 0);
    return () => {
      alive = false;
      clearTimeout(t);
    };
  }, [name, barcode, price, sku, widthMm, heightMm, settings]);

  const percent = Math.round(settings.contentScale * 100);
  return (
    <details className="label-preview" open>
      <summary>Label Preview</summary>
      {image.building && <p className="muted">Generating…</p>}
      {image.url && <img src={image.url} alt="Label layout preview" data-testid="niimbot-label-preview" style={{ maxWidth: "100%" }} />}
      <p className="muted" data-testid="niimbot-label-size">
        {widthMm}×{heightMm}mm @ 203 DPI{percent < 100 ? ` · Content scaled to ${percent}%` : ""}
      </p>
      <div role="group" aria-label="Content scale">
        <span>Content scale</span>{" "}
        <button type="button" onClick={() => change({ ...settings, contentScale: stepContentScale(settings.contentScale, false) })}>
          Shrink content
        </button>{" "}
        <span>{percent}%</span>{" "}
        <button type="button" onClick={() => change({ ...settings, contentScale: stepContentScale(settings.contentScale, true) })}>
          Grow content
        </button>
      </div>
      <fieldset>
        <legend>Position (% from top)</legend>
        {SLIDERS.map(([key, label]) => (
          <label key={key}>
            {label}{" "}
            <input
              type="range"
              min={0}
              max={95}
              value={settings.offsets[key]}
              onChange={(e) => change({ ...settings, offsets: { ...settings.offsets, [key]: Number(e.target.value) } })}
            />{" "}
            {settings.offsets[key]}%
          </label>
        ))}
      </fieldset>
    </details>
  );
}
