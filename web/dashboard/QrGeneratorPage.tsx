// QR codes made on this device (no outside service): web addresses, Wi-Fi, e-mail, phone, SMS, contact
// cards and text, with colours, error correction and a logo; downloaded, copied, printed on paper or on
// the receipt printer, one at a time or a batch.
import "./qrGenerator.css";
import { useEffect, useRef, useState } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { downloadText } from "../shared/download";
import { QrAppearance, type QrLogo } from "./QrAppearance";
import { QrBatch, type BatchCode } from "./QrBatch";
import { printOnReceiptPrinter, printWindow } from "./qrPrinting";
import { QR_TYPES, singlePrintHtml, type QrType } from "./qrRules";
import { stamp, useQrPreview, type Look } from "./useQrPreview";

export function QrGeneratorPage() {
  const { settings } = useSettings();
  const [type, setType] = useState<QrType>("url");
  const [content, setContent] = useState(() => String(settingValue(settings, "website") || ""));
  const [size, setSize] = useState(300);
  const [look, setLook] = useState<Look>({ margin: 2, dark: "#000000", light: "#ffffff", level: "M" });
  const [logo, setLogo] = useState<QrLogo>(() => ({ on: false, url: String(settingValue(settings, "logo_url") || ""), size: 20 }));
  const [copied, setCopied] = useState(false);
  const [batch, setBatch] = useState(false);
  const [batchText, setBatchText] = useState("");
  const [batchCodes, setBatchCodes] = useState<BatchCode[]>([]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const typeInfo = QR_TYPES.find((t) => t.key === type)!;
  const { png, svg, history, clearHistory } = useQrPreview(canvas, { batch, type, content, size, look, logo });

  // The shop's address and logo arrive with the settings; fill them in while the fields are still empty.
  const website = String(settingValue(settings, "website") || "");
  const shopLogo = String(settingValue(settings, "logo_url") || "");
  useEffect(() => setContent((c) => c || website), [website]);
  useEffect(() => setLogo((l) => (l.url ? l : { ...l, url: shopLogo })), [shopLogo]);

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
        <QrBatch text={batchText} onText={setBatchText} codes={batchCodes} onCodes={setBatchCodes} look={look} />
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
            <QrAppearance
              size={size}
              onSize={setSize}
              look={look}
              onLook={setLook}
              logo={logo}
              onLogo={(patch) => setLogo((l) => ({ ...l, ...patch }))}
            />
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
              <button disabled={history.length === 0} onClick={clearHistory}>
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
