// The label dialog's two previews: the label exactly as the label printer prints it (a build that finishes late is
// dropped), and the plain barcode check of the data in the chosen format.
import { useEffect, useRef, useState } from "react";
import JsBarcode from "jsbarcode";
import { errorText } from "../bridge/bridgeTypes";
import { dp30pLabelPreviewDataUrl } from "../print/labelPrinter";
import { type Dp30pLabelSize } from "../print/labelSizes";
import type { LabelRasterContent } from "../print/labelTemplates";
import { makerFormat } from "./barcodeLabels";

export function useLabelPreview(o: {
  content: LabelRasterContent;
  format: string;
  size: Dp30pLabelSize;
  data: string;
  scale: number;
  showText: boolean;
}) {
  const { content, format, size, data, scale, showText } = o;
  const [preview, setPreview] = useState<{ url: string; building: boolean }>({ url: "", building: false });
  const [check, setCheck] = useState<string | null>(null);
  const bars = useRef<HTMLCanvasElement>(null);
  const build = useRef(0);

  useEffect(() => {
    if (!data.trim()) return setPreview({ url: "", building: false });
    const mine = ++build.current;
    setPreview((p) => ({ ...p, building: true }));
    const t = setTimeout(() => {
      let url = "";
      try {
        url = dp30pLabelPreviewDataUrl({ ...content, barcodeFormat: format }, size.widthMm, size.heightMm);
      } catch {
        url = "";
      }
      if (build.current === mine) setPreview({ url, building: false });
    }, 0);
    return () => clearTimeout(t);
  }, [content, format, size.widthMm, size.heightMm, data]);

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
        displayValue: showText,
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
  }, [data, format, scale, showText]);

  return { preview, check, bars };
}
