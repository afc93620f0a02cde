// QR codes made on this device (no outside service): web addresses, Wi-Fi, e-mail, phone, SMS, contact
// cards and text, with colours, error correction and a logo; downloaded, copied, printed on paper or on
// the receipt printer, one at a time or a batch.
import "./qrGenerator.css";
import QRCode from "qrcode";
import { useEffect, useRef, useState } from "react";
import { printImageOnReceiptPrinter } from "../print/receiptPrinting";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { readStored, removeStored, writeStored } from "../shared/storage";
import { downloadText } from "../shared/download";
import {
  batchLines,
  batchPrintHtml,
  logoAllowed,
  parseHistory,
  QR_HISTORY_KEY,
  QR_LEVELS,
  QR_TYPES,
  qrEscPos,
  singlePrintHtml,
  toRaster,
  withHistoryEntry,
  type QrHistoryEntry,
  type QrLevel,
  type QrType,
} from "./qrRules";

/** The widest picture an 80 mm roll takes, in dots. */
const ROLL_DOTS = 576;

interface Look {
  margin: number;
  dark: string;
  light: string;
  level: QrLevel;
}

function loadImage(src: string, crossOrigin = false): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (crossOrigin) img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("image did not load"));
    img.src = src;
  });
}

/** The receipt-printer job of drawn codes: each as a raster no wider than the roll, one after another. */
async function receiptJob(codes: readonly { text: string; dataUrl: string }[]): Promise<{ escPos: Uint8Array; pngBase64: string }> {
  const parts: Uint8Array[] = [];
  let png = "";
  for (const code of codes) {
    const img = await loadImage(code.dataUrl);
    const width = Math.min(img.naturalWidth, ROLL_DOTS);
    const height = Math.round((img.naturalHeight * width) / img.naturalWidth);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d")!;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0, width, height);
    parts.push(qrEscPos(toRaster(ctx.getImageData(0, 0, width, height)), code.text));
    png ||= canvas.toDataURL("image/png").split(",")[1];
  }
  const escPos = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    escPos.set(p, at);
    at += p.length;
  }
  return { escPos, pngBase64: png };
}

async function printOnReceiptPrinter(codes: readonly { text: string; dataUrl: string }[]) {
  try {
    const result = await printImageOnReceiptPrinter(await receiptJob(codes));
    if (!result.success) window.alert(result.error ?? "Print failed");
  } catch (error) {
    window.alert(`Print failed: ${error instanceof Error ? error.message : String(error)}`);
  }
}

/** A print window of our own page; it prints once its images are in. */
function printWindow(html: string, size: number, delay: number) {
  const w = window.open("", "_blank", `width=${size},height=${size}`);
  if (!w) {
    window.alert("Pop-up blocked");
    return;
  }
  w.document.open();
  w.document.write(html);
  w.document.close();
  window.setTimeout(() => {
    w.focus();
    w.print();
  }, delay);
}

const stamp = () => Date.now();

export function QrGeneratorPage() {
  const { settings } = useSettings();
  const [type, setType] = useState<QrType>("url");
  const [content, setContent] = useState(() => String(settingValue(settings, "website") || ""));
  const [size, setSize] = useState(300);
  const [look, setLook] = useState<Look>({ margin: 2, dark: "#000000", light: "#ffffff", level: "M" });
  const [logoOn, setLogoOn] = useState(false);
  const [logoUrl, setLogoUrl] = useState(() => String(settingValue(settings, "logo_url") || ""));
  const [logoSize, setLogoSize] = useState(20);
  const [png, setPng] = useState("");
  const [svg, setSvg] = useState("");
  const [copied, setCopied] = useState(false);
  const [history, setHistory] = useState<QrHistoryEntry[]>(() => parseHistory(readStored("local", QR_HISTORY_KEY)));
  const [batch, setBatch] = useState(false);
  const [batchText, setBatchText] = useState("");
  const [batchCodes, setBatchCodes] = useState<{ text: string; dataUrl: string }[]>([]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const typeInfo = QR_TYPES.find((t) => t.key === type)!;

  // The shop's address and logo arrive with the settings; fill them in while the fields are still empty.
  const website = String(settingValue(settings, "website") || "");
  const logo = String(settingValue(settings, "logo_url") || "");
  useEffect(() => setContent((c) => c || website), [website]);
  useEffect(() => setLogoUrl((u) => u || logo), [logo]);

  useEffect(() => {
    if (batch || !content.trim()) {
      setPng("");
      setSvg("");
      return;
    }
    let stale = false;
    const timer = window.setTimeout(async () => {
      const target = canvas.current;
      if (!target) return;
      const options = { width: size, margin: look.margin, color: { dark: look.dark, light: look.light }, errorCorrectionLevel: look.level };
      try {
        await QRCode.toCanvas(target, content, options);
        if (logoAllowed(look.level, logoOn, logoUrl)) {
          try {
            const img = await loadImage(logoUrl, true);
            const ctx = target.getContext("2d")!;
            const side = (target.width * logoSize) / 100;
            const x = (target.width - side) / 2;
            ctx.fillStyle = look.light;
            ctx.beginPath();
            ctx.roundRect(x - 4, x - 4, side + 8, side + 8, 6);
            ctx.fill();
            ctx.drawImage(img, x, x, side, side);
          } catch {
            // A logo that does not load leaves the code as it is.
          }
        }
        const dataUrl = target.toDataURL("image/png");
        const svgText = await QRCode.toString(content, { ...options, type: "svg" });
        if (stale) return;
        setPng(dataUrl);
        setSvg(svgText);
        setHistory((list) => {
          const next = withHistoryEntry(list, { id: String(stamp()), text: content, type, createdAt: new Date().toISOString(), dataUrl });
          writeStored("local", QR_HISTORY_KEY, JSON.stringify(next));
          return next;
        });
      } catch (error) {
        console.warn("[QR] Could not draw the code:", error);
      }
    }, 300);
    return () => {
      stale = true;
      window.clearTimeout(timer);
    };
  }, [batch, content, size, look, logoOn, logoUrl, logoSize, type]);

  const lines = batchLines(batchText);
  const generateBatch = async () => {
    const options = { width: 200, margin: 2, color: { dark: look.dark, light: look.light }, errorCorrectionLevel: look.level };
    const made: { text: string; dataUrl: string }[] = [];
    for (const text of lines) {
      try {
        made.push({ text, dataUrl: await QRCode.toDataURL(text, options) });
      } catch {
        // A line the code cannot hold (too long) is left out.
      }
    }
    setBatchCodes(made);
  };

  const download = (kind: "png" | "svg") => {
    const name = `qr-${type}-${stamp()}.${kind}`;
    if (kind === "svg") return downloadText(svg, name, "image/svg+xml");
    const a = document.createElement("a");
    a.href = png;
    a.download = name;
    a.click();
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(png);
      setCopied(true);
      window.setTimeout(() => setCopied(false), 1500);
    } catch (error) {
      console.warn("[QR] Copy failed:", error);
    }
  };

  return (
    <div className="qr-page" data-testid="qr-generator">
      <header>
        <h1>QR Code Generator</h1>
        <span className="muted">Self-hosted · Zero external APIs</span>
      </header>
      <div className="qr-types" role="group" aria-label="Content type">
        {QR_TYPES.map((t) => (
          <button
            key={t.key}
            aria-pressed={t.key === type}
            onClick={() => {
              setType(t.key);
              setContent("");
            }}
          >
            {t.label}
          </button>
        ))}
      </div>
      <label className="qr-batch-toggle">
        <input type="checkbox" checked={batch} onChange={(e) => setBatch(e.target.checked)} /> Batch Mode (one per line)
      </label>

      {batch ? (
        <section className="qr-batch" aria-label="Batch">
          <textarea rows={8} placeholder="Enter one URL per line..." value={batchText} onChange={(e) => setBatchText(e.target.value)} />
          <div className="qr-actions">
            <button disabled={lines.length === 0} onClick={() => void generateBatch()}>
              Generate {lines.length} QR Codes
            </button>
            <button disabled={batchCodes.length === 0} onClick={() => printWindow(batchPrintHtml(batchCodes), 800, 500)}>
              Print All
            </button>
            <button disabled={batchCodes.length === 0} onClick={() => void printOnReceiptPrinter(batchCodes)}>
              Print All to Thermal Printer
            </button>
          </div>
          <div className="qr-batch-grid" data-testid="qr-batch-codes">
            {batchCodes.map((c, i) => (
              <figure key={`${i}:${c.text}`}>
                <img src={c.dataUrl} alt={`QR code for ${c.text}`} />
                <figcaption>{c.text}</figcaption>
              </figure>
            ))}
          </div>
        </section>
      ) : (
        <div className="qr-body">
          <section className="qr-form">
            <label>
              {typeInfo.label} Content
              <textarea
                rows={type === "wifi" || type === "vcard" ? 5 : 2}
                placeholder={typeInfo.placeholder}
                value={content}
                onChange={(e) => setContent(e.target.value)}
              />
            </label>
            {type === "wifi" && <p className="muted">Format: WIFI:T:WPA;S:NetworkName;P:Password;;</p>}
            {type === "vcard" && <p className="muted">vCard 3.0 format supported by most phones</p>}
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
                  onChange={(e) => setSize(clamp(e.target.valueAsNumber, 100, 800, 300))}
                />
              </label>
              <label>
                Margin
                <input
                  type="number"
                  min={0}
                  max={10}
                  value={look.margin}
                  onChange={(e) => setLook({ ...look, margin: clamp(e.target.valueAsNumber, 0, 10, 2) })}
                />
              </label>
              <ColourField label="Foreground" value={look.dark} onChange={(dark) => setLook({ ...look, dark })} />
              <ColourField label="Background" value={look.light} onChange={(light) => setLook({ ...look, light })} />
              <div className="qr-levels" role="group" aria-label="Error Correction">
                <span>Error Correction</span>
                {QR_LEVELS.map((l) => (
                  <button key={l.key} aria-pressed={look.level === l.key} onClick={() => setLook({ ...look, level: l.key })}>
                    {l.label}
                  </button>
                ))}
                <p className="muted">Higher levels allow logo overlay but create denser codes. Use Q or H for logos.</p>
              </div>
              <label className="inline">
                <input type="checkbox" checked={logoOn} onChange={(e) => setLogoOn(e.target.checked)} /> Overlay Logo
              </label>
              {logoOn && (
                <>
                  <input type="url" placeholder="Logo image URL..." value={logoUrl} onChange={(e) => setLogoUrl(e.target.value)} />
                  <label>
                    Logo Size ({logoSize}%)
                    <input type="range" min={10} max={40} step={5} value={logoSize} onChange={(e) => setLogoSize(Number(e.target.value))} />
                  </label>
                </>
              )}
            </fieldset>
          </section>
          <section className="qr-preview" aria-label="Preview">
            <canvas ref={canvas} hidden={!png} data-testid="qr-canvas" />
            {!png && <p className="muted">Enter content to generate</p>}
            <div className="qr-actions">
              <button disabled={!png} onClick={() => download("png")}>
                PNG
              </button>
              <button disabled={!svg} onClick={() => download("svg")}>
                SVG
              </button>
              <button disabled={!png} onClick={() => void copy()}>
                {copied ? "Copied" : "Copy"}
              </button>
              <button disabled={!png} onClick={() => printWindow(singlePrintHtml(png, content), 600, 300)}>
                Print
              </button>
              <button disabled={!png} onClick={() => void printOnReceiptPrinter([{ text: content, dataUrl: png }])}>
                Print to Thermal Printer (USB/Serial)
              </button>
            </div>
          </section>
          <section className="qr-history" aria-label="Recently Generated">
            <h2>
              Recently Generated
              <button
                disabled={history.length === 0}
                onClick={() => {
                  removeStored("local", QR_HISTORY_KEY);
                  setHistory([]);
                }}
              >
                Clear
              </button>
            </h2>
            <div className="qr-history-grid">
              {history.slice(0, 16).map((h) => (
                <button
                  key={h.id + h.text}
                  title={h.text}
                  onClick={() => {
                    setType(h.type);
                    setContent(h.text);
                  }}
                >
                  <img src={h.dataUrl} alt="" />
                  <span>{h.text}</span>
                </button>
              ))}
            </div>
          </section>
        </div>
      )}
    </div>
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
