// A long press (600 ms, moving less than 10 px) or a context click asks for a
// menu instead of the ordinary tap; the tap that ends a long press is swallowed.
import { useCallback, useEffect, useRef } from "react";
import type React from "react";

const LONG_PRESS_MS = 600;
const LONG_PRESS_SLOP_PX = 10;

export interface MenuPoint {
  x: number;
  y: number;
}

export interface PressMenuHandlers {
  onPointerDown: (e: React.PointerEvent) => void;
  onPointerMove: (e: React.PointerEvent) => void;
  onPointerUp: () => void;
  onPointerCancel: () => void;
  onPointerLeave: () => void;
  onContextMenu: (e: React.MouseEvent) => void;
  onClickCapture: (e: React.MouseEvent) => void;
}

export function usePressMenu(onMenu: (at: MenuPoint) => void, enabled = true): PressMenuHandlers {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const start = useRef<MenuPoint | null>(null);
  const fired = useRef(false);
  const menu = useRef(onMenu);
  menu.current = onMenu;
  const clear = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    start.current = null;
  }, []);
  useEffect(() => clear, [clear]);
  return {
    onPointerDown(e) {
      if (!enabled || e.button !== 0) return;
      clear();
      fired.current = false;
      const at = { x: e.clientX, y: e.clientY };
      start.current = at;
      timer.current = setTimeout(() => {
        timer.current = null;
        fired.current = true;
        menu.current(at);
      }, LONG_PRESS_MS);
    },
    onPointerMove(e) {
      const s = start.current;
      if (!s || !timer.current) return;
      if (Math.hypot(e.clientX - s.x, e.clientY - s.y) >= LONG_PRESS_SLOP_PX) clear();
    },
    onPointerUp: clear,
    onPointerCancel: clear,
    onPointerLeave: clear,
    onContextMenu(e) {
      if (!enabled) return;
      e.preventDefault();
      e.stopPropagation();
      clear();
      menu.current({ x: e.clientX, y: e.clientY });
    },
    onClickCapture(e) {
      if (!fired.current) return;
      fired.current = false;
      e.preventDefault();
      e.stopPropagation();
    },
  };
}
