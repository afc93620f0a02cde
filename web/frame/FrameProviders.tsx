// Small providers of the frame: the session bar's toast slot and the
// "keyboard-open" mark while an editable field has focus.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

const NOT_EDITABLE_INPUTS = new Set(["button", "submit", "reset", "checkbox", "radio", "file", "image", "hidden"]);

function isEditable(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  if (el instanceof HTMLInputElement) return !el.readOnly && !el.disabled && !NOT_EDITABLE_INPUTS.has(el.type);
  return false;
}

export function NativeKeyboardProvider({ children }: { children: ReactNode }) {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onFocusIn = (e: FocusEvent) => {
      if (isEditable(e.target as Element)) {
        if (timer) clearTimeout(timer);
        document.body.classList.add("keyboard-open");
      }
    };
    const onFocusOut = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        if (!isEditable(document.activeElement)) document.body.classList.remove("keyboard-open");
      }, 100);
    };
    const onVisible = () => {
      if (document.visibilityState === "visible") document.body.classList.remove("keyboard-open");
    };
    document.addEventListener("focusin", onFocusIn);
    document.addEventListener("focusout", onFocusOut);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      if (timer) clearTimeout(timer);
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("focusout", onFocusOut);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);
  return <>{children}</>;
}

interface ToastSlot {
  toast: ReactNode | null;
  setToast: (toast: ReactNode | null) => void;
}

const ToastContext = createContext<ToastSlot>({ toast: null, setToast: () => undefined });

export function PosChromeToastProvider({ children }: { children: ReactNode }) {
  const [toast, setToast] = useState<ReactNode | null>(null);
  return <ToastContext.Provider value={{ toast, setToast }}>{children}</ToastContext.Provider>;
}

export function usePosChromeToast(): ToastSlot {
  return useContext(ToastContext);
}
