// The photo editor of a picked picture: turn it, crop it square, remove a
// plain background, undo and redo, then put the edited picture in the picked
// file's place. Everything happens on this device, on canvases.
import { useEffect, useRef, useState } from "react";
import {
  TOLERANCE,
  ZOOM,
  clampZoom,
  cropLayout,
  cropSource,
  currentState,
  editedName,
  editingSize,
  pushState,
  redo,
  removeBackground,
  rotateQuarter,
  startHistory,
  undo,
  type EditHistory,
  type Pixels,
} from "./photoEdit";

const PANEL_MAX = 400;

function toCanvas(p: Pixels): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = p.width;
  canvas.height = p.height;
  canvas.getContext("2d")?.putImageData(new ImageData(new Uint8ClampedArray(p.data), p.width, p.height), 0, 0);
  return canvas;
}

/**
 * The picture to edit, no larger than the uploader ever stores one: twenty
 * states of a full-size camera picture would hold gigabytes.
 */
async function readPixels(file: File): Promise<Pixels> {
  const bitmap = await createImageBitmap(file);
  const { width, height } = editingSize(bitmap.width, bitmap.height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("No canvas");
  ctx.drawImage(bitmap, 0, 0, width, height);
  const image = ctx.getImageData(0, 0, width, height);
  return { width: image.width, height: image.height, data: image.data };
}

function cropped(p: Pixels, view: { view: number; zoom: number; offsetX: number; offsetY: number }): Pixels {
  const { sx, sy, size, side } = cropSource(p.width, p.height, view);
  const canvas = document.createElement("canvas");
  canvas.width = side;
  canvas.height = side;
  const ctx = canvas.getContext("2d")!;
  ctx.drawImage(toCanvas(p), sx, sy, size, size, 0, 0, side, side);
  const image = ctx.getImageData(0, 0, side, side);
  return { width: side, height: side, data: image.data };
}

export interface PhotoEditorProps {
  file: File;
  onApply: (file: File) => void;
  onClose: () => void;
}

export function PhotoEditor({ file, onApply, onClose }: PhotoEditorProps) {
  const [history, setHistory] = useState<EditHistory<Pixels> | null>(null);
  const [failed, setFailed] = useState(false);
  const [mode, setMode] = useState<"view" | "crop">("view");
  const [tolerance, setTolerance] = useState<number>(TOLERANCE.start);
  const [zoom, setZoom] = useState<number>(ZOOM.start);
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const [side, setSide] = useState(PANEL_MAX);
  const panel = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    let alive = true;
    readPixels(file).then(
      (p) => alive && setHistory(startHistory(p)),
      () => alive && setFailed(true),
    );
    return () => {
      alive = false;
    };
  }, [file]);

  useEffect(() => {
    const width = panel.current?.clientWidth ?? 0;
    setSide(width > 0 ? Math.min(PANEL_MAX, width) : PANEL_MAX);
  }, [history]);

  const state = history ? currentState(history) : null;

  // Draws the current state: scaled down to fit, or in crop mode with the crop square marked.
  useEffect(() => {
    const c = canvas.current;
    if (!c || !state) return;
    const ctx = c.getContext("2d");
    if (!ctx) return;
    const source = toCanvas(state);
    if (mode === "view") {
      const scale = Math.min(1, side / Math.max(state.width, state.height));
      c.width = Math.max(1, Math.round(state.width * scale));
      c.height = Math.max(1, Math.round(state.height * scale));
      ctx.drawImage(source, 0, 0, c.width, c.height);
      return;
    }
    c.width = side;
    c.height = side;
    const { crop, scale, left, top, cropLeft } = cropLayout(state.width, state.height, {
      view: side,
      zoom,
      offsetX: offset.x,
      offsetY: offset.y,
    });
    ctx.clearRect(0, 0, side, side);
    ctx.drawImage(source, left, top, state.width * scale, state.height * scale);
    ctx.fillStyle = "rgba(0,0,0,0.5)";
    ctx.fillRect(0, 0, side, cropLeft);
    ctx.fillRect(0, cropLeft + crop, side, side - cropLeft - crop);
    ctx.fillRect(0, cropLeft, cropLeft, crop);
    ctx.fillRect(cropLeft + crop, cropLeft, side - cropLeft - crop, crop);
    ctx.strokeStyle = "#fff";
    ctx.lineWidth = 2;
    ctx.strokeRect(cropLeft, cropLeft, crop, crop);
    ctx.fillStyle = "#fff";
    for (const [x, y] of [
      [cropLeft, cropLeft],
      [cropLeft + crop - 12, cropLeft],
      [cropLeft, cropLeft + crop - 12],
      [cropLeft + crop - 12, cropLeft + crop - 12],
    ])
      ctx.fillRect(x, y, 12, 12);
  }, [state, mode, side, zoom, offset]);

  const change = (next: (p: Pixels) => Pixels) => {
    if (!history) return;
    try {
      setHistory(pushState(history, next(currentState(history))));
    } catch (error) {
      // A step that fails leaves the picture as it was.
      console.warn("[Photos] Edit failed:", error);
    }
  };

  const apply = () => {
    if (!state) return onClose();
    toCanvas(state).toBlob((blob) => {
      if (blob) onApply(new File([blob], editedName(file.name), { type: "image/png" }));
      else onClose();
    }, "image/png");
  };

  return (
    <div className="photo-editor-cover" role="dialog" aria-label="Edit Photo">
      <div className="photo-editor" ref={panel}>
        <header>
          <h3>{mode === "crop" ? "Square Crop — Drag image to position, zoom to fit" : "Edit Photo"}</h3>
          <button type="button" aria-label="Close editor" onClick={onClose}>
            ✕
          </button>
        </header>
        {failed && <p role="alert">This picture cannot be edited here; it is kept as it was.</p>}
        <canvas
          ref={canvas}
          data-testid="photo-editor-canvas"
          style={{ touchAction: "none", cursor: mode === "crop" ? "move" : undefined }}
          onPointerDown={(e) => {
            if (mode !== "crop") return;
            drag.current = { x: e.clientX - offset.x, y: e.clientY - offset.y };
            (e.target as Element).setPointerCapture?.(e.pointerId);
          }}
          onPointerMove={(e) => drag.current && setOffset({ x: e.clientX - drag.current.x, y: e.clientY - drag.current.y })}
          onPointerUp={() => (drag.current = null)}
        />
        {mode === "view" ? (
          <div className="photo-editor-tools">
            <button
              type="button"
              disabled={!state}
              onClick={() => {
                setZoom(ZOOM.start);
                setOffset({ x: 0, y: 0 });
                setMode("crop");
              }}
            >
              ⬚ Square Crop
            </button>
            <button type="button" disabled={!state} onClick={() => change((p) => rotateQuarter(p, "left"))}>
              ↺ Left
            </button>
            <button type="button" disabled={!state} onClick={() => change((p) => rotateQuarter(p, "right"))}>
              ↻ Right
            </button>
            <button type="button" disabled={!state} onClick={() => change((p) => removeBackground(p, tolerance))}>
              ✂ Remove BG
            </button>
            <label>
              BG tol:{" "}
              <input
                type="range"
                min={TOLERANCE.min}
                max={TOLERANCE.max}
                value={tolerance}
                onChange={(e) => setTolerance(Number(e.target.value))}
              />{" "}
              {tolerance}
            </label>
            <button type="button" disabled={!history || history.index === 0} onClick={() => history && setHistory(undo(history))}>
              ⟲ Undo
            </button>
            <button
              type="button"
              disabled={!history || history.index >= history.states.length - 1}
              onClick={() => history && setHistory(redo(history))}
            >
              ⟳ Redo
            </button>
            <button type="button" className="photo-editor-apply" onClick={apply}>
              ✓ Apply Changes
            </button>
          </div>
        ) : (
          <div className="photo-editor-tools">
            <button type="button" onClick={() => setZoom((z) => clampZoom(z - ZOOM.step))}>
              − Zoom Out
            </button>
            <button type="button" onClick={() => setZoom((z) => clampZoom(z + ZOOM.step))}>
              + Zoom In
            </button>
            <button
              type="button"
              onClick={() => {
                change((p) => cropped(p, { view: side, zoom, offsetX: offset.x, offsetY: offset.y }));
                setMode("view");
              }}
            >
              ✓ Apply Crop
            </button>
            <button type="button" onClick={() => setMode("view")}>
              ✕ Cancel
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
