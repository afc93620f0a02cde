// Tells staff, once per sign-in, that the previous account's unsent work was kept on this device.
import { useState } from "react";
import { useSyncState } from "./dataLinks";
import { MessageToast } from "./MessageToast";

export function KeptWorkNotice() {
  const { notice } = useSyncState();
  const [closed, setClosed] = useState<string | null>(null);
  const shown = notice && notice !== closed ? notice : null;
  return (
    <MessageToast
      message={shown ? { type: "warning", text: shown } : null}
      onClose={() => setClosed(notice)}
      durationMs={30_000}
      closeOnActivity={false}
    />
  );
}
