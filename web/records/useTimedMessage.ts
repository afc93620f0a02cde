// A message line that clears itself after a few seconds.
import { useCallback, useEffect, useRef, useState } from "react";

export type Message = { text: string; tone: "success" | "error" | "info" } | null;

export function useTimedMessage(): [Message, (m: Message, ms?: number) => void] {
  const [message, setMessage] = useState<Message>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((m: Message, ms = 3000) => {
    if (timer.current) clearTimeout(timer.current);
    setMessage(m);
    if (m) timer.current = setTimeout(() => setMessage(null), ms);
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return [message, show];
}
