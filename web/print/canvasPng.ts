/** Canvas helpers shared by the receipt renderers: PNG base64 in and out, and the thresholds. */

export function createCanvas(width: number, height: number): HTMLCanvasElement {
  if (typeof document === "undefined") throw new Error("Canvas not available");
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  return canvas;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas 2D not available");
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

export function whiteCanvas(width: number, height: number): {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
} {
  const canvas = createCanvas(width, height);
  const ctx = context2d(canvas);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  return { canvas, ctx };
}

export function canvasToPngBase64(canvas: HTMLCanvasElement): string {
  const url = canvas.toDataURL("image/png");
  const comma = url.indexOf(",");
  return comma >= 0 ? url.slice(comma + 1) : "";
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

export function binarizeReceiptCanvas(canvas: HTMLCanvasElement): void {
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
