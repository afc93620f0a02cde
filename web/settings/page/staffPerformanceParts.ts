// What the staff performance settings share: a setting's list of names, and a message that clears itself.
import { useCallback, useEffect, useRef, useState } from "react";

export const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

/** A message that clears itself after `ms`. */
export function useFleetingMessage(ms: number) {
  const [text, setText] = useState<{ kind: "success" | "error"; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = useCallback(
    (m: { kind: "success" | "error"; text: string }) => {
      setText(m);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setText(null), ms);
    },
    [ms],
  );
  return { text, show };
}
