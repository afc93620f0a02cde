// A money field of the till: it keeps the text as typed and says under it what
// is wrong with it, instead of dropping characters; a large amount for one
// line is asked about before it is taken.
import { useState, type KeyboardEvent } from "react";
import { LARGE_LINE_AMOUNT, isLargeLineAmount, readMoneyText, type MoneyText } from "./money";

export interface MoneyInputProps {
  text: string;
  onText: (text: string) => void;
  testId?: string;
  placeholder?: string;
  autoFocus?: boolean;
  ariaLabel?: string;
  className?: string;
  onFocus?: () => void;
  onBlur?: () => void;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
}

/** The field and, when the text cannot be read as money, the reason. */
export function MoneyInput(props: MoneyInputProps) {
  const read = readMoneyText(props.text);
  return (
    <>
      <input
        inputMode="decimal"
        data-testid={props.testId}
        aria-label={props.ariaLabel}
        aria-invalid={!read.ok || undefined}
        className={props.className}
        placeholder={props.placeholder}
        autoFocus={props.autoFocus}
        value={props.text}
        // Tabbing or tapping into an amount selects it, so that typing replaces it.
        onFocus={(e) => {
          e.currentTarget.select();
          props.onFocus?.();
        }}
        onChange={(e) => props.onText(e.target.value)}
        onBlur={props.onBlur}
        onKeyDown={props.onKeyDown}
      />
      <MoneyTextError read={read} testId={props.testId} />
    </>
  );
}

function MoneyTextError({ read, testId }: { read: MoneyText; testId?: string }) {
  if (read.ok) return null;
  return (
    <small className="till-field-error" role="alert" data-testid={testId ? `${testId}-error` : undefined}>
      {read.error}
    </small>
  );
}

/**
 * A two-step confirm for a line amount above the bound: the first attempt with
 * a large amount asks, a second with the same amount takes it.
 */
export function useLargeAmountCheck(money: (n: number) => string): {
  take: (amount: number) => boolean;
  question: string | null;
  reset: () => void;
} {
  const [asked, setAsked] = useState<number | null>(null);
  return {
    take: (amount) => {
      if (!isLargeLineAmount(amount) || asked === amount) return true;
      setAsked(amount);
      return false;
    },
    question:
      asked === null
        ? null
        : `${money(asked)} is more than ${money(LARGE_LINE_AMOUNT)} for one line. Check the amount, then confirm it again to take it.`,
    reset: () => setAsked(null),
  };
}
