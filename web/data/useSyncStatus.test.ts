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
