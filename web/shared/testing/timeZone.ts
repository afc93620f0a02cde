import { afterAll } from "vitest";

/** Runs a test file's dates in `zone` (its local days are that zone's), and puts the zone back after. */
export function useTimeZone(zone: string): void {
  const before = process.env.TZ;
  process.env.TZ = zone;
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}
