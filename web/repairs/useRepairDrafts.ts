// The shop's intake drafts for a page: loaded at start, kept current over the
// back-end's realtime channel (opened anew when the page comes back online or
// into view), and saved or deleted for the open form.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { subscribeShopChanges } from "../data/storage";
import { useCurrentStaff } from "../auth/currentStaff";
import type { Repair } from "./repairRecord";
import {
  cleanStaleDrafts,
  deleteDraft as removeDraft,
  draftAutoSaver,
  loadDrafts as readDrafts,
  saveDraft as storeDraft,
  type DraftAuthor,
  type DraftRow,
  type DraftSnapshot,
  type StaleGuard,
} from "./repairDrafts";

/** A counter that rises each time the window comes back online or the page into view. */
export function useReconnectCounter(): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    const bump = () => setCount((n) => n + 1);
    const onVisible = () => {
      if (document.visibilityState === "visible") bump();
    };
    window.addEventListener("online", bump);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("online", bump);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);
  return count;
}

export function useRepairDrafts(shopId: string | null, guard: StaleGuard = {}) {
  const auth = useOptionalAuth();
  const { staff } = useCurrentStaff();
  const [drafts, setDrafts] = useState<DraftRow[]>([]);
  const [loading, setLoading] = useState(true);
  const reconnect = useReconnectCounter();
  const guardRef = useRef(guard);
  guardRef.current = guard;

  const author: DraftAuthor = useMemo(
    () => ({
      shopId,
      userId: auth?.user?.id ?? null,
      userEmail: auth?.user?.email ?? null,
      userFullName:
        typeof auth?.user?.user_metadata === "object" ? String((auth.user.user_metadata as { full_name?: unknown }).full_name ?? "") : null,
      staff: staff ? { id: staff.id, name: staff.name } : null,
    }),
    [shopId, auth?.user, staff],
  );

  const loadDrafts = useCallback(async () => {
    if (!shopId) return;
    const rows = await readDrafts(shopId, guardRef.current);
    setDrafts(rows);
    setLoading(false);
  }, [shopId]);

  useEffect(() => {
    void loadDrafts();
  }, [loadDrafts, reconnect]);

  useEffect(() => {
    if (!shopId) return;
    return subscribeShopChanges("repairDrafts", shopId, `repair-drafts-realtime-${reconnect}`, (change) => {
      console.log("[Drafts] Realtime event:", change.type, (change.row as { id?: unknown } | null)?.id);
      if (change.type === "DELETE") {
        const id = change.old?.id;
        setDrafts((list) => list.filter((d) => d.id !== id));
      } else void loadDrafts();
    });
  }, [shopId, reconnect, loadDrafts]);

  const saveDraft = useCallback(
    async (id: string, snapshot: DraftSnapshot) => {
      const row = await storeDraft(author, id, snapshot);
      if (row) setDrafts((list) => [row, ...list.filter((d) => d.id !== id)]);
      return row;
    },
    [author],
  );
  const saver = useMemo(() => draftAutoSaver(saveDraft), [saveDraft]);
  useEffect(() => () => saver.cancel(), [saver]);

  const deleteDraft = useCallback(
    async (id: string) => {
      if (!shopId) return false;
      const done = await removeDraft(shopId, id);
      if (done) setDrafts((list) => list.filter((d) => d.id !== id));
      return done;
    },
    [shopId],
  );

  return { drafts, loading, loadDrafts, saveDraft, autoSave: saver.autoSave, deleteDraft, finalizeDraft: deleteDraft, setDrafts };
}

/** Once both lists are read, drafts that turned into repairs go, as soon as either list changes size. */
export function useStaleDraftCleanup(
  shopId: string | null,
  ready: boolean,
  drafts: DraftRow[],
  repairs: readonly Repair[],
  setDrafts: (drafts: DraftRow[]) => void,
  guard: StaleGuard,
) {
  const draftsRef = useRef(drafts);
  draftsRef.current = drafts;
  const repairsRef = useRef(repairs);
  repairsRef.current = repairs;
  useEffect(() => {
    if (!shopId || !ready || !draftsRef.current.length) return;
    void cleanStaleDrafts(shopId, draftsRef.current, repairsRef.current, guard).then((kept) => {
      if (kept.length !== draftsRef.current.length) setDrafts(kept);
    });
  }, [shopId, ready, repairs.length, drafts.length, setDrafts, guard]);
}
