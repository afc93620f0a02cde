// Row changes of one shop's back-end table as they happen, for pages that keep
// a list current across tills. The channel is named by the caller so that a
// page can open it anew (a new name) when it comes back online.
import { supabase } from "./supabase";
import { backendTableName, type SyncedStore } from "./tables";

export interface TableChange {
  type: "INSERT" | "UPDATE" | "DELETE";
  row: Record<string, unknown> | null;
  old: Record<string, unknown> | null;
}

interface ChangeMessage {
  eventType?: string;
  new?: Record<string, unknown>;
  old?: Record<string, unknown>;
}

const TYPES = new Set(["INSERT", "UPDATE", "DELETE"]);

/** Listens to every change of `store`'s back-end rows of one shop; answers the function that stops it. */
export function subscribeShopChanges(
  store: SyncedStore,
  shopId: string,
  channelName: string,
  onChange: (change: TableChange) => void,
): () => void {
  const channel = supabase
    .channel(channelName)
    .on(
      "postgres_changes",
      { event: "*", schema: "pos", table: backendTableName(store), filter: `shop_id=eq.${shopId}` },
      (message: ChangeMessage) => {
        if (!message.eventType || !TYPES.has(message.eventType)) return;
        const row = message.new && Object.keys(message.new).length ? message.new : null;
        const old = message.old && Object.keys(message.old).length ? message.old : null;
        onChange({ type: message.eventType as TableChange["type"], row, old });
      },
    )
    .subscribe();
  return () => void supabase.removeChannel(channel);
}
