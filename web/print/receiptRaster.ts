/**
 * Receipts drawn as 1-bit PNG images exactly as wide as the paper in printer dots, for Star
 * printers: the canvas painters first (in a worker where the platform has offscreen canvases,
 * else on the page), then the template's HTML page and the plain text lines as fallbacks. One
 * render at a time.
 */
import { isDesktopShell, isMobileNative } from "../bridge/edition";
import { withTimeout } from "../shared/withTimeout";
import { SerialChain } from "./printQueue";
import { renderTemplateReceiptToPngBase64 as paintReceipt, type CanvasRenderEnv } from "./receiptCanvas";
import type { RenderAnswer, RenderRequest } from "./receiptRenderWorker";
import { buildReceiptTemplateHtml } from "./receiptHtml";
import { renderReceiptHtmlToPng } from "./receiptHtmlRaster";
import { prepareReceiptDataForThermalPrint } from "./receiptTemplates";
import { renderReceiptTextToPng } from "./receiptTextRaster";
import { RECEIPT_WIDTH_DOTS, paperOf, type ReceiptData } from "./receiptTypes";

export interface RenderReceiptOptions {
  applyThermalSideNudge?: boolean;
}

const LOG = "[ReceiptRaster]";
const RENDER_TIMEOUT_MS = 50_000;
const RENDER_TIMEOUT_MESSAGE = "Receipt image render timed out. Try again or skip and print from the repair later.";

const renderChain = new SerialChain();

/** The margins of this edition: the desktop's 22-dot left margin, the browser's side nudge. */
function canvasRenderEnv(options: RenderReceiptOptions = {}): CanvasRenderEnv {
  const desktop = isDesktopShell();
  const mobile = isMobileNative();
  return { applyThermalSideNudge: options.applyThermalSideNudge ?? !(desktop || mobile), desktop, mobile };
}

export function renderReceiptToPngBase64(data: ReceiptData, options: RenderReceiptOptions = {}): Promise<string> {
  if (typeof document === "undefined") {
    return Promise.reject(new Error("Receipt raster rendering requires a browser DOM"));
  }
  return renderChain.run(() => withTimeout(renderWithFallbacks(data, options), RENDER_TIMEOUT_MS, RENDER_TIMEOUT_MESSAGE));
}

async function renderWithFallbacks(input: ReceiptData, options: RenderReceiptOptions): Promise<string> {
  const data = prepareReceiptDataForThermalPrint(input);
  const dots = RECEIPT_WIDTH_DOTS[paperOf(data.width)];
  const env = canvasRenderEnv(options);
  const attempts: [string, () => Promise<string>][] = [
    ["canvas", () => paintOffThePage(data, env)],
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

/** The painter worker; null where the platform has none or it failed to start. */
let worker: Worker | null | undefined;
let nextRequest = 0;
const waiting = new Map<number, { resolve: (png: string) => void; reject: (err: Error) => void }>();
let lastPainter: "worker" | "page" | null = null;

function painterWorker(): Worker | null {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker === "undefined" || typeof OffscreenCanvas === "undefined") return null;
  try {
    const w = new Worker(new URL("./receiptRenderWorker.ts", import.meta.url), { type: "module" });
    w.onmessage = (event: MessageEvent<RenderAnswer>) => {
      const answer = event.data;
      const pending = waiting.get(answer.id);
      if (!pending) return;
      waiting.delete(answer.id);
      if ("png" in answer) pending.resolve(answer.png);
      else pending.reject(new Error(answer.error));
    };
    w.onerror = (event) => {
      // A worker that cannot start or crashes is not used again; the page paints instead.
      event.preventDefault();
      console.warn(LOG, "Painter worker failed:", event.message);
      stopPainterWorker(new Error("Receipt painter worker failed"));
    };
    worker = w;
  } catch (err) {
    console.warn(LOG, "Painter worker unavailable:", err);
  }
  return worker;
}

function stopPainterWorker(reason: Error): void {
  worker?.terminate();
  worker = null;
  for (const pending of waiting.values()) pending.reject(reason);
  waiting.clear();
}

function paintInWorker(w: Worker, data: ReceiptData, env: CanvasRenderEnv): Promise<string> {
  return new Promise((resolve, reject) => {
    const id = ++nextRequest;
    waiting.set(id, { resolve, reject });
    const request: RenderRequest = { id, data, env };
    try {
      w.postMessage(request);
    } catch (err) {
      waiting.delete(id);
      reject(err instanceof Error ? err : new Error(String(err)));
    }
  });
}

/**
 * The canvas painters in the worker where there is one. When the worker cannot paint (no 2D
 * offscreen canvas, a crash, an image it cannot decode) the page paints, so the result and the
 * fallbacks after it stay those of the page.
 */
async function paintOffThePage(data: ReceiptData, env: CanvasRenderEnv): Promise<string> {
  const w = painterWorker();
  if (w) {
    try {
      const png = await paintInWorker(w, data, env);
      lastPainter = "worker";
      return png;
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (/Canvas( 2D)? not available|requires a browser DOM/.test(message)) {
        stopPainterWorker(new Error(message));
      }
      console.warn(LOG, "Worker painter failed, painting on the page:", message);
    }
  }
  const png = await paintReceipt(data, env);
  lastPainter = "page";
  return png;
}

/** Where the last canvas render was painted; for diagnostics and the browser tests. */
export function lastReceiptPainter(): "worker" | "page" | null {
  return lastPainter;
}

/** The canvas renderer on this page, with this edition's margins. */
export function renderTemplateReceiptToPngBase64(data: ReceiptData, options: RenderReceiptOptions = {}): Promise<string> {
  return paintReceipt(data, canvasRenderEnv(options));
}

export { renderReceiptHtmlToPng, renderReceiptTextToPng };
