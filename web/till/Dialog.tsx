// The till's modal dialog: a cover, a titled card and a close button.
import type React from "react";

export function Dialog(props: { title: string; onClose: () => void; children: React.ReactNode; testId?: string }) {
  return (
    <div className="till-cover" role="dialog" aria-label={props.title} data-testid={props.testId}>
      <div className="till-dialog">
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
