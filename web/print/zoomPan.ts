/**
 * The arithmetic of the print preview's zoomable viewport: zoom limits, the steps of the wheel and
 * the buttons, a pinch and the page's fit to its box.
 */
const ZOOM_MIN = 0.5;
const ZOOM_MAX = 5;

export const clampZoom = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** One wheel step or button press: ×0.9 out, ×1.1 in. */
export const stepZoom = (z: number, zoomIn: boolean) => clampZoom(z * (zoomIn ? 1.1 : 0.9));

/** The zoom during a pinch: the zoom when it began times how far the fingers have moved apart. */
export const pinchZoom = (startZoom: number, startDistance: number, distance: number) =>
  startDistance > 0 ? clampZoom(startZoom * (distance / startDistance)) : clampZoom(startZoom);

export const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);

/**
 * The scale at zoom 1: with a mouse the page fills the box's width (never enlarged), less 16 px; on
 * a touch screen it fits both the width and the height.
 */
export function fitScale(box: { width: number; height: number }, page: { width: number; height: number }, touch: boolean): number {
  const byWidth = (box.width - 16) / Math.max(1, page.width);
  const scale = touch ? Math.min(byWidth, (box.height - 16) / Math.max(1, page.height)) : byWidth;
  return Math.min(1, Math.max(0.1, scale));
}
