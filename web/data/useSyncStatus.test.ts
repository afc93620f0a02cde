import "fake-indexeddb/auto";
import { act, renderHook, waitFor } from "@testing-library/react";
import { db } from "./db";
import { queueSyncOperation } from "./syncQueue";
import { useSyncStatus } from "./useSyncStatus";

beforeEach(async () => {
  await db.syncQueue.clear();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

const setOnline = (online: boolean) => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
  window.dispatchEvent(new Event(online ? "online" : "offline"));
};

describe("sync status", () => {
  it("follows the queue and the network, and keeps the last push error while anything waits", async () => {
    const { result } = renderHook(() => useSyncStatus());
    await waitFor(() => expect(result.current).toEqual({ online: true, waiting: 0, lastError: null }));

    await act(async () => {
      await queueSyncOperation("customers", "insert", "c1", { id: "c1", shop_id: "s1" });
      await queueSyncOperation("customers", "insert", "c2", { id: "c2", shop_id: "s1" });
    });
    await waitFor(() => expect(result.current.waiting).toBe(2));

    act(() => setOnline(false));
    expect(result.current.online).toBe(false);

    const [entry] = await db.syncQueue.toArray();
    await act(async () => {
      await db.syncQueue.update(entry.id, { attempts: 1, error: "JWT expired" });
    });
    await waitFor(() => expect(result.current.lastError).toBe("JWT expired"), { timeout: 5_000 });

    act(() => setOnline(true));
    await act(async () => {
      await db.syncQueue.clear();
    });
    await waitFor(() => expect(result.current).toEqual({ online: true, waiting: 0, lastError: null }));
  });
});

describe("whether the back-end answers", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("says offline as soon as a request cannot reach it, and online again once its health address answers", async () => {
    const { supabase } = await import("./supabase");
    const { PROBE_RETRY_MS, getSyncState, setReachabilityProbe, subscribeSyncState } = await import("./syncState");
    let up = false;
    const fetched: string[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input) => {
      fetched.push(String(input));
      if (!up) throw new TypeError("Load failed");
      return new Response("[]", { status: 200, headers: { "Content-Type": "application/json" } });
    });
    expect(getSyncState().online).toBe(true);
    await supabase.from("customers").select("id");
    expect(getSyncState().online).toBe(false);

    // While it is out of reach, the probe asks again every few seconds.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    setReachabilityProbe(true);
    const stop = subscribeSyncState(() => undefined);
    await vi.advanceTimersByTimeAsync(PROBE_RETRY_MS);
    expect(fetched.at(-1)).toMatch(/\/auth\/v1\/health$/);
    expect(getSyncState().online).toBe(false);
    up = true;
    await vi.advanceTimersByTimeAsync(PROBE_RETRY_MS);
    expect(getSyncState().online).toBe(true);
    stop();
    setReachabilityProbe(false);
  });

  it.each([
    ["a refused connection", () => Promise.reject(new TypeError("Failed to fetch")), [false]],
    ["an answer of any status", () => Promise.resolve(new Response("", { status: 503 })), [true]],
  ])("reads %s from one probe", async (_, answer, seen) => {
    const { getSyncState, probeBackend } = await import("./syncState");
    const results = [await probeBackend(answer as typeof fetch)];
    expect(results).toEqual(seen);
    expect(getSyncState().online).toBe(seen[0]);
    await probeBackend(() => Promise.resolve(new Response("")));
  });
});
