// "Authorise refund": the refund PIN typed on a keypad before any refund is written.
import { useEffect, useRef, useState } from "react";
import { Dialog } from "../shared/Dialog";
import { checkRefundPin, isRefundPinRequired, refundPinLength, type RefundPinSettings } from "./refundPin";

const WRONG_CLEAR_MS = 700;
const PROCEED_MS = 250;

export function RefundPinDialog(props: {
  settings: RefundPinSettings | null;
  onAuthorised: () => void;
  onCancel: () => void;
  /** Another step the same PIN guards (a repair's deletion) names itself. */
  title?: string;
  text?: string;
}) {
  const length = refundPinLength(props.settings);
  const [pin, setPin] = useState("");
  const [status, setStatus] = useState<"" | "wrong" | "ok">("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const check = async (typed: string) => {
    if (await checkRefundPin(typed, props.settings)) {
      setStatus("ok");
      timer.current = setTimeout(props.onAuthorised, PROCEED_MS);
    } else {
      setStatus("wrong");
      timer.current = setTimeout(() => {
        setPin("");
        setStatus("");
      }, WRONG_CLEAR_MS);
    }
  };
  const press = (digit: string) => {
    if (status !== "" || pin.length >= 8) return;
    const next = pin + digit;
    setPin(next);
    if (length !== null && next.length === length) void check(next);
  };
  const confirm = () => {
    if (status === "" && pin.length >= 4) void check(pin);
  };

  return (
    <Dialog title={props.title ?? "Authorise refund"} onClose={props.onCancel} testId="refund-pin">
      <p>{props.text ?? "Enter the refund authorisation PIN from Settings to finalise this refund."}</p>
      {length === null && <p role="alert">The refund PIN in Settings cannot be read. Ask a manager to set it again under Settings.</p>}
      <div
        className="refund-pin-dots"
        aria-label="PIN"
        tabIndex={0}
        onKeyDown={(e) => {
          if (/^\d$/.test(e.key)) press(e.key);
          else if (e.key === "Backspace") setPin((p) => p.slice(0, -1));
          else if (e.key === "Enter") confirm();
        }}
      >
        {Array.from({ length: Math.max(4, length ?? 4) }, (_, i) => (
          <span key={i}>{i < pin.length ? "●" : "○"}</span>
        ))}
      </div>
      {status === "wrong" && <p role="alert">Incorrect authorisation PIN</p>}
      {status === "ok" && <p role="status">Authorised</p>}
      <div className="refund-pin-keys">
        {["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"].map((d) => (
          <button type="button" key={d} onClick={() => press(d)}>
            {d}
          </button>
        ))}
        <button type="button" aria-label="Delete" onClick={() => setPin((p) => p.slice(0, -1))}>
          ⌫
        </button>
      </div>
      <button type="button" className="till-primary" onClick={confirm} disabled={pin.length < 4 || length === null}>
        Confirm
      </button>
    </Dialog>
  );
}

/**
 * A refund panel's error, its confirm and cancel buttons. Confirm runs the
 * panel's checks (`check` answers false when it showed why not), then the PIN
 * dialog when the shop asks for it, then `submit`; a cancelled PIN writes nothing.
 */
export function RefundActions(props: {
  error: string;
  label: string;
  disabled: boolean;
  testId?: string;
  settings: RefundPinSettings | null;
  check: () => boolean;
  submit: () => void;
  onCancel: () => void;
}) {
  const [askPin, setAskPin] = useState(false);
  const confirm = () => {
    if (!props.check()) return;
    if (isRefundPinRequired(props.settings)) setAskPin(true);
    else props.submit();
  };
  return (
    <>
      {props.error && <p role="alert">{props.error}</p>}
      <button type="button" className="till-primary" data-testid={props.testId} disabled={props.disabled} onClick={confirm}>
        {props.label}
      </button>
      <button type="button" onClick={props.onCancel}>
        Cancel
      </button>
      {askPin && (
        <RefundPinDialog
          settings={props.settings}
          onAuthorised={() => {
            setAskPin(false);
            props.submit();
          }}
          onCancel={() => setAskPin(false)}
        />
      )}
    </>
  );
}
