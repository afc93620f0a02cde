// A small menu drawn where the press or click happened; Escape or a click
// elsewhere closes it.
import { useEffect, useRef } from "react";
import type { MenuEntry, TileMenuAction } from "./tileMenu";
import type { MenuPoint } from "./usePressMenu";

export function TileMenu(props: {
  title: string | null;
  at: MenuPoint;
  entries: MenuEntry[];
  onChoose: (action: TileMenuAction) => void;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") return close.current();
      if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
      const buttons = [...(ref.current?.querySelectorAll("button") ?? [])];
      const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const step = e.key === "ArrowDown" ? 1 : buttons.length - 1;
      const next = buttons[at < 0 ? (step === 1 ? 0 : buttons.length - 1) : (at + step) % buttons.length];
      e.preventDefault();
      next?.focus();
    };
    ref.current?.querySelector("button")?.focus({ preventScroll: true });
    // Let the press that opened the menu end before listening for the next one.
    const t = setTimeout(() => document.addEventListener("pointerdown", onDown), 0);
    document.addEventListener("keydown", onKey);
    return () => {
      clearTimeout(t);
      document.removeEventListener("pointerdown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, []);
  const left = Math.max(4, Math.min(props.at.x, window.innerWidth - 230));
  const top = Math.max(4, Math.min(props.at.y, window.innerHeight - 40 * props.entries.length - 40));
  return (
    <div
      ref={ref}
      className="till-menu"
      role="menu"
      style={{ left, top }}
      data-testid="till-tile-menu"
      onContextMenu={(e) => e.preventDefault()}
    >
      {props.title && <div className="till-menu-title">{props.title}</div>}
      {props.entries.map((e) => (
        <button
          type="button"
          role="menuitem"
          key={e.action}
          data-action={e.action}
          onClick={() => {
            props.onClose();
            props.onChoose(e.action);
          }}
        >
          {e.glyph && (
            <span className="till-menu-glyph" aria-hidden>
              {e.glyph}
            </span>
          )}
          {e.label}
        </button>
      ))}
    </div>
  );
}
