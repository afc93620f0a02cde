/**
 * Canvas helpers shared by the receipt renderers: PNG base64 in and out, and the thresholds. On a
 * page they draw on canvas elements; in a worker on offscreen canvases.
 */

export type Surface = HTMLCanvasElement | OffscreenCanvas;
export type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
/** An image the canvas can draw, with its size. */
export type DrawableImage = CanvasImageSource & { width: number; height: number };

/** A page's canvas element where there is a document, else an offscreen canvas. */
export function createSurface(width: number, height: number): Surface {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  if (typeof document !== "undefined") {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    return canvas;
  }
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(w, h);
  throw new Error("Canvas not available");
}

export function createCanvas(width: number, height: number): HTMLCanvasElement {
  if (typeof document === "undefined") throw new Error("Canvas not available");
  return createSurface(width, height) as HTMLCanvasElement;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D;
export function context2d(canvas: Surface): Ctx2D;
export function context2d(canvas: Surface): Ctx2D {
  const ctx = (canvas as HTMLCanvasElement).getContext("2d") as Ctx2D | null;
  if (!ctx) throw new Error("Canvas 2D not available");
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

export function whiteSurface(width: number, height: number): { canvas: Surface; ctx: Ctx2D } {
  const canvas = createSurface(width, height);
  const ctx = context2d(canvas);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  return { canvas, ctx };
}

export function whiteCanvas(
  width: number,
  height: number,
): {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
} {
  if (typeof document === "undefined") throw new Error("Canvas not available");
  return whiteSurface(width, height) as { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D };
}

export function canvasToPngBase64(canvas: HTMLCanvasElement): string {
  const url = canvas.toDataURL("image/png");
  const comma = url.indexOf(",");
  return comma >= 0 ? url.slice(comma + 1) : "";
}

function bytesToBase64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

/** PNG base64 of a canvas element or of an offscreen canvas. */
export async function surfaceToPngBase64(canvas: Surface): Promise<string> {
  if ("toDataURL" in canvas) return canvasToPngBase64(canvas);
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

/** Decodes an image address: an image element on a page, an image bitmap in a worker. */
export async function decodeImage(src: string, crossOrigin = false): Promise<DrawableImage> {
  if (typeof Image !== "undefined") return loadImage(src, crossOrigin);
  if (typeof createImageBitmap !== "function" || typeof fetch !== "function") throw new Error("image load failed");
  const res = await fetch(src);
  if (!res.ok) throw new Error("image load failed");
  return createImageBitmap(await res.blob());
}

export function loadImage(src: string, crossOrigin = false): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (crossOrigin) img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("image load failed"));
    img.src = src;
  });
}

export async function decodePngBase64(pngBase64: string): Promise<HTMLImageElement> {
  const data = pngBase64.trim();
  if (!data) throw new Error("Failed to decode receipt image");
  try {
    return await loadImage(`data:image/png;base64,${data}`);
  } catch {
    throw new Error("Failed to decode receipt image");
  }
}

/** Pure black or pure white, fully opaque: the only pixels a thermal head can print. */
export function binarizeImageData(img: ImageData): void {
  const d = img.data;
  for (let i = 0; i < d.length; i += 4) {
    let black = false;
    if (d[i + 3] >= 128) black = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2] < 165;
    const v = black ? 0 : 255;
    d[i] = v;
    d[i + 1] = v;
    d[i + 2] = v;
    d[i + 3] = 255;
  }
}

export function binarizeReceiptCanvas(canvas: Surface): void {
  const ctx = context2d(canvas);
  const img = ctx.getImageData(0, 0, canvas.width, canvas.height);
  binarizeImageData(img);
  ctx.putImageData(img, 0, 0);
}

/** Logos keep light strokes: a softer threshold than the receipt's own. */
export function binarizeLogoImageData(img: ImageData): void {
  const d = img.data;
  for (let i = 0; i < d.length; i += 4) {
    const lum = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
    const v = d[i + 3] > 48 && lum < 235 ? 0 : 255;
    d[i] = v;
    d[i + 1] = v;
    d[i + 2] = v;
    d[i + 3] = 255;
  }
}
