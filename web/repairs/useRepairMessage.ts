// The repairs page's short message line: one message at a time, gone after a few seconds.
import { useCallback, useEffect, useRef, useState } from "react";

const MESSAGE_MS = 3000;

export type RepairMessage = { text: string; tone: "info" | "error" };

export function useRepairMessage() {
  const [message, setMessage] = useState<RepairMessage | null>(null);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((text: string, tone: RepairMessage["tone"] = "info", ms = MESSAGE_MS) => {
    if (messageTimer.current) clearTimeout(messageTimer.current);
    setMessage({ text, tone });
    messageTimer.current = setTimeout(() => setMessage(null), ms);
  }, []);
  useEffect(() => () => void (messageTimer.current && clearTimeout(messageTimer.current)), []);
  return { message, show };
}
