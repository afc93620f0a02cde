/**
 * Receipts drawn as 1-bit PNG images exactly as wide as the paper in printer dots, for Star
 * printers: the canvas painters first, then the template's HTML page and the plain text lines as
 * fallbacks. One render at a time.
 */
import { isDesktopShell, isMobileNative } from "../shell/edition";
import { binarizeReceiptCanvas } from "./canvasPng";
import { SerialChain, withTimeout } from "./printQueue";
import { renderTemplateReceiptToPngBase64 as paintReceipt, type CanvasRenderEnv } from "./receiptCanvas";
import { buildReceiptTemplateHtml } from "./receiptHtml";
import { renderReceiptHtmlToPng } from "./receiptHtmlRaster";
import { prepareReceiptDataForThermalPrint } from "./receiptTemplates";
import { renderReceiptTextToPng } from "./receiptTextRaster";
import { RECEIPT_WIDTH_DOTS, paperOf, type ReceiptData } from "./receiptTypes";

export interface RenderReceiptOptions {
  applyThermalSideNudge?: boolean;
}

const LOG = "[ReceiptRaster]";
export const RENDER_TIMEOUT_MS = 50_000;
export const RENDER_TIMEOUT_MESSAGE =
  "Receipt image render timed out. Try again or skip and print from the repair later.";

const renderChain = new SerialChain();

/** The margins of this edition: the desktop's 22-dot left margin, the browser's side nudge. */
export function canvasRenderEnv(options: RenderReceiptOptions = {}): CanvasRenderEnv {
  const desktop = isDesktopShell();
  const mobile = isMobileNative();
  return { applyThermalSideNudge: options.applyThermalSideNudge ?? !(desktop || mobile), desktop, mobile };
}

export function renderReceiptToPngBase64(
  data: ReceiptData,
  options: RenderReceiptOptions = {},
): Promise<string> {
  if (typeof document === "undefined") {
    return Promise.reject(new Error("Receipt raster rendering requires a browser DOM"));
  }
  return renderChain.run(() =>
    withTimeout(renderWithFallbacks(data, options), RENDER_TIMEOUT_MS, RENDER_TIMEOUT_MESSAGE),
  );
}

async function renderWithFallbacks(input: ReceiptData, options: RenderReceiptOptions): Promise<string> {
  const data = prepareReceiptDataForThermalPrint(input);
  const dots = RECEIPT_WIDTH_DOTS[paperOf(data.width)];
  const attempts: [string, () => Promise<string>][] = [
    ["canvas", () => renderTemplateReceiptToPngBase64(data, options)],
    ["html", () => renderReceiptHtmlToPng(buildReceiptTemplateHtml(data), dots)],
    ["text", () => renderReceiptTextToPng(data, dots)],
  ];
  let last: unknown = null;
  for (const [name, attempt] of attempts) {
    try {
      const png = await attempt();
      console.info(LOG, `${name} renderer produced ${png.length} base64 characters`);
      return png;
    } catch (err) {
      last = err;
      console.warn(LOG, `${name} renderer failed:`, err);
    }
  }
  throw last instanceof Error ? last : new Error("Receipt image could not be rendered");
}

/** The canvas renderer on this page, with this edition's margins. */
export function renderTemplateReceiptToPngBase64(data: ReceiptData, options: RenderReceiptOptions = {}): Promise<string> {
  return paintReceipt(data, canvasRenderEnv(options));
}

export { binarizeReceiptCanvas, renderReceiptHtmlToPng, renderReceiptTextToPng };
