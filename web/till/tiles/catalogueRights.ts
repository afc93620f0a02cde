// Who may change the catalogue from the till: adding and editing products,
// linking, removing and arranging tiles.
import { canAddInventoryFromScan, canOpenTabSection } from "../../auth/roles";

export interface CatalogueRightsSubject {
  /** The signed-in account owns the platform. */
  isOwner: boolean;
  /** The signed-in account is a platform administrator. */
  isAdmin: boolean;
  /** The current staff member's role, when one is chosen. */
  staffRole: string | null | undefined;
  /** The shop's role access lists (`role_access_config`). */
  roleAccessConfig: unknown;
}

/** The owner, platform administrators, and staff whose role may open the inventory settings. */
export function hasCatalogueRights(s: CatalogueRightsSubject): boolean {
  if (s.isOwner || s.isAdmin) return true;
  return canOpenTabSection("settings", "inventory", s.staffRole, s.roleAccessConfig);
}

/** Whether an unknown scanned code may be offered for adding to the inventory. */
export function mayAddInventoryFromScan(s: CatalogueRightsSubject): boolean {
  if (s.isOwner || s.isAdmin) return true;
  return canAddInventoryFromScan(s.staffRole, s.roleAccessConfig);
}
