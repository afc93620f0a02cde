/**
 * "Print Barcode Labels" for one stock item: on the label printer, as a sheet through the system
 * print dialog, or as ZPL code; with a preview drawn the way the label printer prints it.
 */
import { useMemo, useState } from "react";
import { isDesktopShell } from "../bridge/edition";
import { DP30P_LABEL_SIZES, getLabelPrintOrientation } from "../print/labelSizes";
import { LabelPreview } from "../print/LabelPreview";
import {
  BARCODE_FORMATS,
  BARCODE_SIZES,
  clampQuantity,
  defaultBarcodeData,
  defaultLabelSize,
  labelSku,
  stockLabelContent,
  stockLabelZpl,
  type LabelItem,
} from "./barcodeLabels";
import { useLabelPreview } from "./useLabelPreview";
import { plural, useLabelPrint, type Method } from "./useLabelPrint";

const METHODS: [Method, string, string][] = [
  ["browser", "All printers", "Opens the Windows print dialog"],
  ["escpos", "Label printer", "The USB label printer connected in Hardware"],
  ["zpl", "ZPL / Zebra", "Copy ZPL code for Zebra printers"],
  ["bluetooth", "Bluetooth Label", "Direct to Bluetooth label printer"],
  ["niimbot", "Niimbot Direct", "Print directly to connected Niimbot B1/B18/B21"],
];

interface BarcodeLabelDialogProps {
  item: LabelItem;
  shopId: string;
  money: (n: number) => string;
  onClose: () => void;
}

export function BarcodeLabelDialog({ item, shopId, money, onClose }: BarcodeLabelDialogProps) {
  const [data, setData] = useState(() => defaultBarcodeData(item));
  const [format, setFormat] = useState("CODE128");
  const [quantityText, setQuantityText] = useState("1");
  const quantity = clampQuantity(Number(quantityText));
  const [sizeKey, setSizeKey] = useState(() => defaultLabelSize().key);
  const size = DP30P_LABEL_SIZES.find((s) => s.key === sizeKey) ?? DP30P_LABEL_SIZES[0];
  const [remember, setRemember] = useState(true);
  const [orientation, setOrientation] = useState<"portrait" | "landscape">(() => getLabelPrintOrientation());
  const [percent, setPercent] = useState(100);
  const scale = percent / 100;
  const [show, setShow] = useState({ productName: true, price: false, sku: false, barcodeText: true });
  const [method, setMethod] = useState<Method>(isDesktopShell() ? "escpos" : "browser");
  const [zplCopied, setZplCopied] = useState(false);

  const choices = useMemo(() => ({ barcodeData: data, orientation, scale, ...show }), [data, orientation, scale, show]);
  const content = useMemo(() => stockLabelContent(shopId, item, choices, money), [shopId, item, choices, money]);
  const name = typeof item.item_name === "string" ? item.item_name : "";
  const priceText = Number.isFinite(Number(item.retail_price)) && item.retail_price != null ? money(Number(item.retail_price)) : "";
  const shape = { name, sku: labelSku(item), price: priceText, data, format, widthMm: size.widthMm, heightMm: size.heightMm, scale };
  const { preview, check, bars } = useLabelPreview({ content, format, size, data, scale, showText: show.barcodeText });
  // Data its format cannot encode would print a label without bars; a QR code goes through the sheet only.
  const printable = data.trim() !== "" && (check === null || (format === "QR" && method === "browser"));
  const { print: printJob, working, progress, message, cancelBatch } = useLabelPrint();
  const print = () => printJob({ method, remember, size, orientation, item, shopId, data, format, quantity, show, content, shape });

  const zpl = method === "zpl" ? stockLabelZpl(shape, show, quantity) : "";
  const shownSize = orientation === "landscape" ? `${size.heightMm}×${size.widthMm}` : `${size.widthMm}×${size.heightMm}`;
  return (
    <div role="dialog" aria-label="Print Barcode Labels" className="inventory-dialog barcode-label-dialog">
      <h3>Print Barcode Labels</h3>
      <p className="muted">{name}</p>
      <label>
        Barcode data <input value={data} onChange={(e) => setData(e.target.value)} />
        <button type="button" onClick={() => setData(defaultBarcodeData(item))}>
          Reset
        </button>
      </label>
      <label>
        Barcode format{" "}
        <select value={format} onChange={(e) => setFormat(e.target.value)}>
          {BARCODE_FORMATS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label>
        Quantity{" "}
        <input
          inputMode="numeric"
          value={quantityText}
          onChange={(e) => setQuantityText(e.target.value.replace(/\D/g, ""))}
          onBlur={() => setQuantityText(String(quantity))}
        />
      </label>
      <label>
        Label size{" "}
        <select value={sizeKey} onChange={(e) => setSizeKey(e.target.value)}>
          {DP30P_LABEL_SIZES.map((s) => (
            <option key={s.key} value={s.key}>
              {s.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} /> Remember this label size for future
        prints
      </label>
      <fieldset>
        <legend>Print direction</legend>
        <label>
          <input type="radio" checked={orientation === "portrait"} onChange={() => setOrientation("portrait")} /> Portrait — text upright as
          the label comes out
        </label>
        <label>
          <input type="radio" checked={orientation === "landscape"} onChange={() => setOrientation("landscape")} /> Landscape — turn the
          label to read it
        </label>
        <p className="muted">The preview shows the label the way you read it; in landscape the printer prints it turned a quarter.</p>
      </fieldset>
      <label>
        Barcode size{" "}
        <select value={percent} onChange={(e) => setPercent(Number(e.target.value))}>
          {BARCODE_SIZES.map((p) => (
            <option key={p} value={p}>
              {p}%
            </option>
          ))}
        </select>
      </label>
      <fieldset>
        {(
          [
            ["productName", "Product Name"],
            ["price", "Price"],
            ["sku", "SKU"],
            ["barcodeText", "Barcode Text"],
          ] as const
        ).map(([k, l]) => (
          <label key={k}>
            <input type="checkbox" checked={show[k]} onChange={(e) => setShow((s) => ({ ...s, [k]: e.target.checked }))} /> {l}
          </label>
        ))}
      </fieldset>
      <fieldset>
        <legend>Print method</legend>
        {METHODS.map(([k, l, d]) => (
          <label key={k}>
            <input type="radio" checked={method === k} onChange={() => setMethod(k)} /> {l} <span className="muted">{d}</span>
          </label>
        ))}
        {method === "niimbot" && <p className="muted">No Niimbot connected. Go to Settings &gt; Hardware to connect.</p>}
      </fieldset>
      <div className="barcode-label-preview">
        {method === "niimbot" && (
          <LabelPreview
            item={{ name, barcode: data, price: show.price ? priceText : "", sku: show.sku ? labelSku(item) : undefined }}
            widthMm={size.widthMm}
            heightMm={size.heightMm}
          />
        )}
        {method !== "niimbot" && preview.building && <p className="muted">Building label preview…</p>}
        {method !== "niimbot" && preview.url && (
          <figure>
            <img
              src={preview.url}
              alt="Label preview"
              data-testid="barcode-label-preview"
              style={{ maxWidth: "100%", border: "1px solid #ccc" }}
            />
            <figcaption>
              Preview — how you read it ({shownSize}mm, {orientation})
            </figcaption>
          </figure>
        )}
        <canvas ref={bars} hidden={check !== null} aria-label="Barcode check" />
        {check && <p className="muted">{check}</p>}
      </div>
      {method === "zpl" && (
        <div>
          <h4>
            ZPL II Code ({quantity} label{plural(quantity)})
          </h4>
          <textarea readOnly rows={8} value={zpl} aria-label="ZPL code" />
          <button
            type="button"
            onClick={() =>
              void navigator.clipboard?.writeText(zpl).then(() => {
                setZplCopied(true);
                setTimeout(() => setZplCopied(false), 1500);
              })
            }
          >
            {zplCopied ? "Copied!" : " Copy ZPL"}
          </button>
          <p className="muted">Paste this into ZebraDesigner, or send raw to printer via USB/Network.</p>
        </div>
      )}
      {message && (
        <p role={message.tone === "error" ? "alert" : "status"} className={message.tone === "error" ? "error" : "muted"}>
          {message.text}
        </p>
      )}
      <footer className="inventory-dialog-actions">
        <span className="muted">
          {quantity} label{plural(quantity)} • {size.widthMm}×{size.heightMm}mm • {format}
        </span>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        {progress && (
          <>
            <progress max={progress.copies} value={progress.printed} aria-label="Labels printed" />
            <span role="status" data-testid="barcode-label-progress">
              {progress.printed} of {progress.copies} printed
            </span>
            <button type="button" data-testid="barcode-label-cancel-batch" onClick={cancelBatch}>
              Cancel printing
            </button>
          </>
        )}
        {method !== "zpl" && (
          <button type="button" data-testid="barcode-label-print" disabled={working || !printable} onClick={() => void print()}>
            {working ? "Printing…" : ` Print ${quantity} Label${plural(quantity)}`}
          </button>
        )}
      </footer>
    </div>
  );
}
