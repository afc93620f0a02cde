// The single code's preview: drawn on the page's canvas a moment after the last change (with the logo over
// it when the level allows), its PNG and SVG, and the list of codes made recently on this device.
import QRCode from "qrcode";
import { useEffect, useState, type RefObject } from "react";
import { loadImage } from "../print/canvasPng";
import { readStored, removeStored, writeStored } from "../shared/storage";
import { logoAllowed, parseHistory, QR_HISTORY_KEY, withHistoryEntry, type QrHistoryEntry, type QrLevel, type QrType } from "./qrRules";

export interface Look {
  margin: number;
  dark: string;
  light: string;
  level: QrLevel;
}

interface QrPreviewInput {
  batch: boolean;
  type: QrType;
  content: string;
  size: number;
  look: Look;
  logo: { on: boolean; url: string; size: number };
}

export const stamp = () => Date.now();

export function useQrPreview(canvas: RefObject<HTMLCanvasElement | null>, input: QrPreviewInput) {
  const { batch, content, size, look, type } = input;
  const { on: logoOn, url: logoUrl, size: logoSize } = input.logo;
  const [png, setPng] = useState("");
  const [svg, setSvg] = useState("");
  const [history, setHistory] = useState<QrHistoryEntry[]>(() => parseHistory(readStored("local", QR_HISTORY_KEY)));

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
  }, [canvas, batch, content, size, look, logoOn, logoUrl, logoSize, type]);

  const clearHistory = () => {
    removeStored("local", QR_HISTORY_KEY);
    setHistory([]);
  };
  return { png, svg, history, clearHistory };
}
