// Who may manage the staff diary and approve leave.

/** Directors always; else a role in the shop's `diary_manager_roles`, or director and admin when the shop names none. */
export function canManageDiary(role: string | null | undefined, settings: Record<string, unknown> | null | undefined): boolean {
  if (role === "director") return true;
  const stored = settings?.diary_manager_roles;
  const list = Array.isArray(stored) && stored.length ? stored : ["director", "admin"];
  return !!role && list.includes(role);
}
