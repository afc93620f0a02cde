// Settings columns that this device writes to the back-end but never keeps: the back-end never reads
// them back, and neither the settings shown nor the settings caches may hold one. The page learns
// whether one is set from its companion column (`smtp_pass_set`).
export const WRITE_ONLY_SETTINGS: readonly string[] = ["smtp_pass"];

/** A copy of the settings without their write-only columns (the same object when it has none). */
export function withoutSecrets<T extends Record<string, unknown>>(settings: T): T {
  if (!WRITE_ONLY_SETTINGS.some((column) => column in settings)) return settings;
  const copy: Record<string, unknown> = { ...settings };
  for (const column of WRITE_ONLY_SETTINGS) delete copy[column];
  return copy as T;
}
