// The till's modal dialog: a cover, a titled card and a close button. Focus
// moves into it when it opens and back where it was when it closes; Escape
// closes the dialog on top.
import { useEffect, useRef } from "react";
import type React from "react";

/** The open dialogs, newest last: Escape closes only the one on top. */
const openDialogs: object[] = [];

/**
 * Makes the element in `card` behave as a modal: focus moves into it when it
 * opens and back where it was when it closes; Escape calls `onClose` when it is
 * the dialog on top.
 */
export function useModalFocus(card: React.RefObject<HTMLElement | null>, onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const me = {};
    openDialogs.push(me);
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const el = card.current;
    // A field with autoFocus has taken focus already; otherwise the first field or button gets it.
    if (el && !el.contains(document.activeElement)) {
      const first = el.querySelector<HTMLElement>("input:not([type=hidden]), select, textarea, button:not([aria-label=Close])");
      (first ?? el).focus({ preventScroll: true });
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || openDialogs[openDialogs.length - 1] !== me) return;
      e.preventDefault();
      close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      openDialogs.splice(openDialogs.indexOf(me), 1);
      // Back to where focus was, when that is still on the page and nothing else took it.
      const now = document.activeElement;
      if (before?.isConnected && (!now || now === document.body || el?.contains(now))) before.focus({ preventScroll: true });
    };
  }, [card]);
}

export function Dialog(props: { title: string; onClose: () => void; children: React.ReactNode; testId?: string }) {
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, props.onClose);

  return (
    <div className="till-cover" role="dialog" aria-modal="true" aria-label={props.title} data-testid={props.testId}>
      <div className="till-dialog" ref={card} tabIndex={-1}>
        <header>
          <h2>{props.title}</h2>
          <button type="button" aria-label="Close" onClick={props.onClose}>
            ✕
          </button>
        </header>
        {props.children}
      </div>
    </div>
  );
}
