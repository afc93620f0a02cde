/**
 * The print preview's zoomable viewport. With a mouse the page fits the width, scrolls, and zooms with
 * Ctrl or Meta and the wheel or the buttons; on a touch screen it fits the width and the height, two
 * fingers pinch to zoom, one finger drags it, and any wheel zooms. A new page starts at zoom 1.
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { distance, fitScale, pinchZoom, stepZoom } from "./zoomPan";

const isTouchScreen = () =>
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches;

type Point = { x: number; y: number };

export function ZoomPanViewport(props: { contentWidth: number; contentHeight: number; resetKey: string; children: ReactNode }) {
  const { contentWidth, contentHeight, resetKey, children } = props;
  const box = useRef<HTMLDivElement>(null);
  const [touch] = useState(isTouchScreen);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 0, y: 0 });
  const [boxSize, setBoxSize] = useState({ width: contentWidth + 16, height: 0 });
  const pointers = useRef(new Map<number, Point>());
  const gesture = useRef<{ zoom: number; distance: number; pan: Point; from: Point } | null>(null);

  useEffect(() => {
    setZoom(1);
    setPan({ x: 0, y: 0 });
  }, [resetKey]);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setBoxSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      if (!touch && !e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      setZoom((z) => stepZoom(z, e.deltaY < 0));
    };
    el.addEventListener("wheel", wheel, { passive: false });
    return () => el.removeEventListener("wheel", wheel);
  }, [touch]);

  // A gesture starts again whenever a finger comes or goes, from the zoom and position it has reached.
  const restart = () => {
    const [a, b] = [...pointers.current.values()];
    gesture.current = a ? { zoom, distance: b ? distance(a, b) : 0, pan, from: b ? { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } : a } : null;
  };
  const down = (e: React.PointerEvent) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY });
    restart();
  };
  const move = (e: React.PointerEvent) => {
    if (!pointers.current.has(e.pointerId) || !gesture.current) return;
    pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY });
    const [a, b] = [...pointers.current.values()];
    const g = gesture.current;
    const at = b ? { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } : a;
    if (b) setZoom(pinchZoom(g.zoom, g.distance, distance(a, b)));
    setPan({ x: g.pan.x + at.x - g.from.x, y: g.pan.y + at.y - g.from.y });
  };
  const up = (e: React.PointerEvent) => {
    pointers.current.delete(e.pointerId);
    restart();
  };

  const fit = fitScale(boxSize, { width: contentWidth, height: Math.max(1, contentHeight) }, touch);
  const scale = fit * zoom;
  return (
    <div className="print-preview-viewport" data-mode={touch ? "touch" : "mouse"}>
      <div className="print-preview-zoom" role="group" aria-label="Zoom">
        <button type="button" aria-label="Zoom out" onClick={() => setZoom((z) => stepZoom(z, false))}>
          −
        </button>
        <button type="button" aria-label="Reset zoom" onClick={() => setZoom(1)}>
          {Math.round(zoom * 100)}%
        </button>
        <button type="button" aria-label="Zoom in" onClick={() => setZoom((z) => stepZoom(z, true))}>
          +
        </button>
        <span className="print-preview-hint">
          {touch ? "Pinch or scroll to zoom · drag to move" : "Scroll to view · Ctrl+scroll or +/- to zoom"}
        </span>
      </div>
      {touch ? (
        <div
          ref={box}
          className="print-preview-scroll"
          data-zoom={zoom}
          style={{ overflow: "hidden", height: "60vh", background: "#e5e7eb", position: "relative", touchAction: "none" }}
        >
          <div
            style={{
              transform: `translate(${8 + pan.x}px, ${8 + pan.y}px) scale(${scale})`,
              transformOrigin: "top left",
              width: contentWidth,
            }}
          >
            {children}
          </div>
          {/* Over the page, so that the gestures reach the viewport and not the page's frame. */}
          <div
            data-testid="print-preview-touch"
            style={{ position: "absolute", inset: 0 }}
            onPointerDown={down}
            onPointerMove={move}
            onPointerUp={up}
            onPointerCancel={up}
          />
        </div>
      ) : (
        <div
          ref={box}
          className="print-preview-scroll"
          data-zoom={zoom}
          style={{ overflow: "auto", maxHeight: "60vh", background: "#e5e7eb", padding: 8, position: "relative" }}
        >
          {/* The scaled page takes the room it shows in, so the box scrolls over all of it. */}
          <div style={{ width: contentWidth * scale, height: "auto" }}>
            <div style={{ transform: `scale(${scale})`, transformOrigin: "top left", width: contentWidth }}>{children}</div>
          </div>
        </div>
      )}
    </div>
  );
}
