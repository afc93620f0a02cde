// One question at a time, asked in a dialog and answered by one of its buttons:
// the till's questions after a sale ("Collected?", a repair's new status, the
// order e-mail) wait on the answer before the next one is asked.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../shared/Dialog";

export interface AskButton {
  label: string;
  value: string;
  primary?: boolean;
  disabled?: boolean;
}

export interface Question {
  title: string;
  body: ReactNode;
  buttons: AskButton[];
  testId?: string;
}

export interface TillAsk {
  /** Resolves with the chosen button's value, or null when the dialog is closed. */
  ask: (q: Question) => Promise<string | null>;
  open: boolean;
  element: ReactNode;
}

export function useTillAsk(): TillAsk {
  const [question, setQuestion] = useState<Question | null>(null);
  const answer = useRef<((v: string | null) => void) | null>(null);

  const ask = useCallback(
    (q: Question) =>
      new Promise<string | null>((resolve) => {
        answer.current?.(null);
        answer.current = resolve;
        setQuestion(q);
      }),
    [],
  );
  const reply = (value: string | null) => {
    const done = answer.current;
    answer.current = null;
    setQuestion(null);
    done?.(value);
  };

  const element = question ? (
    <Dialog title={question.title} onClose={() => reply(null)} testId={question.testId ?? "till-ask"}>
      <div className="till-ask-body">{question.body}</div>
      <div className="till-checkout-actions">
        {question.buttons.map((b) => (
          <button
            type="button"
            key={b.value}
            className={b.primary ? "till-primary" : ""}
            disabled={b.disabled}
            data-testid={`till-ask-${b.value}`}
            onClick={() => reply(b.value)}
          >
            {b.label}
          </button>
        ))}
      </div>
    </Dialog>
  ) : null;

  return { ask, open: question !== null, element };
}
