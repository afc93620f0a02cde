/**
 * "Print Barcode Labels" for one stock item: on the label printer, as a sheet through the system
 * print dialog, or as ZPL code; with a preview drawn the way the label printer prints it.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import JsBarcode from "jsbarcode";
import { errorText } from "../bridge/bridgeTypes";
import { isDesktopShell } from "../bridge/edition";
import {
  DP30P_LABEL_SIZES,
  getLabelPrintOrientation,
  getStoredLabelProfile,
  printLabel,
  setLabelPrintOrientation,
  setPreferredLabelSize,
  storeLabelProfile,
} from "../print/labelPrinter";
import { renderLabelPreviewDataUrl } from "../print/labelRender";
import {
  BARCODE_FORMATS,
  BARCODE_SIZES,
  clampQuantity,
  defaultBarcodeData,
  defaultLabelSize,
  labelSku,
  makerFormat,
  stockLabelContent,
  stockLabelSheetHtml,
  stockLabelZpl,
  type LabelItem,
} from "./barcodeLabels";

type Method = "escpos" | "browser" | "zpl" | "bluetooth" | "niimbot";
const METHODS: [Method, string, string][] = [
  ["browser", "All printers", "Opens the Windows print dialog"],
  ["escpos", "Label printer", "The USB label printer connected in Hardware"],
  ["zpl", "ZPL / Zebra", "Copy ZPL code for Zebra printers"],
  ["bluetooth", "Bluetooth Label", "Direct to Bluetooth label printer"],
  ["niimbot", "Niimbot Direct", "Print directly to connected Niimbot B1/B18/B21"],
];
const NO_LABEL_PRINTER = "Label printer is not connected. Connect it in Settings → Hardware → Label Printer.";

export interface BarcodeLabelDialogProps {
  item: LabelItem;
  shopId: string;
  money: (n: number) => string;
  onClose: () => void;
}

const plural = (n: number) => (n === 1 ? "" : "s");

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
  const [preview, setPreview] = useState<{ url: string; building: boolean }>({ url: "", building: false });
  const [check, setCheck] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [message, setMessage] = useState<{ text: string; tone: "info" | "error" } | null>(null);
  const [zplCopied, setZplCopied] = useState(false);
  const bars = useRef<HTMLCanvasElement>(null);
  const build = useRef(0);

  const choices = useMemo(() => ({ barcodeData: data, orientation, scale, ...show }), [data, orientation, scale, show]);
  const content = useMemo(() => stockLabelContent(shopId, item, choices, money), [shopId, item, choices, money]);
  const name = typeof item.item_name === "string" ? item.item_name : "";
  const priceText = Number.isFinite(Number(item.retail_price)) && item.retail_price != null ? money(Number(item.retail_price)) : "";
  const shape = { name, sku: labelSku(item), price: priceText, data, format, widthMm: size.widthMm, heightMm: size.heightMm, scale };

  // The preview as the label printer prints it; a build that finishes late is dropped.
  useEffect(() => {
    if (!data.trim()) return setPreview({ url: "", building: false });
    const mine = ++build.current;
    setPreview((p) => ({ ...p, building: true }));
    const t = setTimeout(() => {
      let url = "";
      try {
        url = renderLabelPreviewDataUrl({ ...content, barcodeFormat: format }, size.widthMm, size.heightMm, 300);
      } catch {
        url = "";
      }
      if (build.current === mine) setPreview({ url, building: false });
    }, 0);
    return () => clearTimeout(t);
  }, [content, format, size.widthMm, size.heightMm, data]);

  // The plain barcode check of the data in the chosen format.
  useEffect(() => {
    if (!data.trim()) return setCheck("Enter barcode data");
    if (format === "QR") return setCheck("QR preview: use Browser print method for QR codes");
    if (!bars.current) return;
    try {
      let valid = true;
      JsBarcode(bars.current, data, {
        format: makerFormat(format),
        width: Math.max(1, Math.round(2 * scale)),
        height: Math.round(60 * scale),
        displayValue: show.barcodeText,
        fontSize: Math.max(8, Math.round(12 * scale)),
        font: "monospace",
        margin: 4,
        valid: (v: boolean) => {
          valid = v;
        },
      });
      setCheck(valid ? null : "Invalid barcode data for this format");
    } catch (err) {
      setCheck(errorText(err) || "Invalid barcode data for this format");
    }
  }, [data, format, scale, show.barcodeText]);

  const print = async () => {
    setMessage(null);
    setWorking(true);
    try {
      if (method === "escpos") {
        if (remember) {
          setPreferredLabelSize({ key: size.key, widthMm: size.widthMm, heightMm: size.heightMm, autoHeight: false });
          setLabelPrintOrientation(orientation);
        }
        const stored = getStoredLabelProfile();
        storeLabelProfile({
          id: `dp30p-${size.key}`,
          name: stored?.name || `Label ${size.label}`,
          language: "escpos",
          widthMm: size.widthMm,
          heightMm: size.heightMm,
          dpi: stored?.dpi || 300,
          baudRate: stored?.baudRate || 9600,
        });
        try {
          await printLabel({
            barcodeData: data,
            productName: show.productName ? name : undefined,
            price: show.price ? priceText : undefined,
            sku: show.sku ? labelSku(item) : undefined,
            showText: show.barcodeText,
            copies: quantity,
            shopId,
            templateContent: { ...content, barcodeFormat: format },
          });
        } catch (err) {
          throw new Error(errorText(err) || NO_LABEL_PRINTER, { cause: err });
        }
        setMessage({ text: `${quantity} label${plural(quantity)} sent to the label printer.`, tone: "info" });
      } else if (method === "browser") {
        printSheet(stockLabelSheetHtml(shape, show, quantity));
      } else if (method === "bluetooth") {
        throw new Error(
          getStoredLabelProfile()
            ? "Printer not connected. Please reconnect in Settings > Hardware."
            : "No Bluetooth label printer configured. Connect one in Settings > Hardware first.",
        );
      } else if (method === "niimbot") {
        throw new Error("Niimbot not connected. Please connect it in Settings > Hardware first.");
      }
    } catch (err) {
      setMessage({ text: errorText(err) || "Print failed.", tone: "error" });
    } finally {
      setWorking(false);
    }
  };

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
        {preview.building && <p className="muted">Building label preview…</p>}
        {preview.url && (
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
        {method !== "zpl" && (
          <button type="button" data-testid="barcode-label-print" disabled={working || !data.trim()} onClick={() => void print()}>
            {working ? "Printing…" : ` Print ${quantity} Label${plural(quantity)}`}
          </button>
        )}
      </footer>
    </div>
  );
}

/** The sheet goes to the system print dialog through a hidden frame that runs no scripts. */
function printSheet(html: string): void {
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-same-origin allow-modals");
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = "position:fixed;left:-10000px;top:0;width:210mm;height:297mm;border:0;opacity:0;";
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    throw new Error("Could not open the print dialog.");
  }
  doc.open();
  doc.write(html);
  doc.close();
  setTimeout(() => {
    try {
      frame.contentWindow?.focus();
      frame.contentWindow?.print();
    } finally {
      setTimeout(() => frame.remove(), 1500);
    }
  }, 400);
}
