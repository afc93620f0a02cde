// The message box of the account pages: bottom right, closes itself after a while.
import { useEffect } from "react";

export type MessageType = "success" | "warning" | "info" | "error";
export interface ToastMessage {
  type: MessageType;
  text: string;
}

export function MessageToast({
  message,
  onClose,
  durationMs = 10_000,
  closeOnActivity = true,
}: {
  message: ToastMessage | null;
  onClose: () => void;
  durationMs?: number;
  closeOnActivity?: boolean;
}) {
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(onClose, durationMs);
    const kinds = ["pointerdown", "touchstart", "keydown", "wheel"];
    const onActivity = () => onClose();
    if (closeOnActivity) for (const k of kinds) window.addEventListener(k, onActivity, { once: true });
    return () => {
      clearTimeout(timer);
      if (closeOnActivity) for (const k of kinds) window.removeEventListener(k, onActivity);
    };
  }, [message, onClose, durationMs, closeOnActivity]);
  if (!message) return null;
  return (
    <div className={`message-toast ${message.type}`} role={message.type === "error" ? "alert" : "status"} data-testid="message-toast">
      <span>{message.text}</span>
      <button aria-label="Close" onClick={onClose}>
        ✕
      </button>
    </div>
  );
}
