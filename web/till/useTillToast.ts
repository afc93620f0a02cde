// The till's page message at the foot of the page: one at a time, gone after its time.
import { useCallback, useEffect, useRef, useState } from "react";

export interface TillToast {
  text: string;
  tone: "info" | "error";
}

export type ShowToast = (text: string, tone?: TillToast["tone"], ms?: number) => void;

/** The page message at the foot of the till: one at a time, gone after its time. */
export function useTillToast(): { toast: TillToast | null; showToast: ShowToast; clearToast: (onlyText?: string) => void } {
  const [toast, setToast] = useState<TillToast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showToast = useCallback<ShowToast>((text, tone = "info", ms = 3000) => {
    if (timer.current) clearTimeout(timer.current);
    setToast({ text, tone });
    timer.current = setTimeout(() => setToast(null), ms);
  }, []);
  /** Clears the message; with `onlyText`, only while that message is the one shown. */
  const clearToast = useCallback((onlyText?: string) => {
    setToast((shown) => {
      if (onlyText !== undefined && shown?.text !== onlyText) return shown;
      if (timer.current) clearTimeout(timer.current);
      return null;
    });
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return { toast, showToast, clearToast };
}
