// The till's page message at the foot of the page: one at a time, gone after its time.
import { useCallback, useEffect, useRef, useState } from "react";

export interface TillToast {
  text: string;
  tone: "info" | "error";
}

export type ShowToast = (text: string, tone?: TillToast["tone"], ms?: number) => void;

/** The page message at the foot of the till: one at a time, gone after its time. */
export function useTillToast(): { toast: TillToast | null; showToast: ShowToast; clearToast: () => void } {
  const [toast, setToast] = useState<TillToast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showToast = useCallback<ShowToast>((text, tone = "info", ms = 3000) => {
    if (timer.current) clearTimeout(timer.current);
    setToast({ text, tone });
    timer.current = setTimeout(() => setToast(null), ms);
  }, []);
  const clearToast = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    setToast(null);
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return { toast, showToast, clearToast };
}
