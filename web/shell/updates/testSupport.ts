/** Shared pieces of the update flow's tests. */
import { act } from "@testing-library/react";
import { vi } from "vitest";

export type Routes = Record<string, { status?: number; body?: unknown; fail?: boolean }>;

/** Lets pending promises and zero-delay work run under fake timers. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

/** Answers fetches by path; an unknown path fails like a dropped network. */
export function serveManifest(routes: Routes): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string) => {
      const route = routes[new URL(input).pathname];
      if (!route || route.fail) throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify(route.body ?? {}), { status: route.status ?? 200 });
    }),
  );
}
