// The diary's views, and the one an address asks for as far as the person may see it.

const MANAGER_VIEWS = ["add-entry", "approvals", "entitlements", "schedules"] as const;

export type View = "calendar" | "request" | (typeof MANAGER_VIEWS)[number];

export function viewFor(requested: string | null, manager: boolean): View {
  const known: readonly string[] = ["calendar", "request", ...MANAGER_VIEWS];
  if (!requested || !known.includes(requested)) return "calendar";
  if (!manager && (MANAGER_VIEWS as readonly string[]).includes(requested)) return "calendar";
  return requested as View;
}
