// Who is working at the till on this device, and the "ask for a staff PIN next" flag.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { readStored, readStoredJson, removeStored, writeStored } from "../shared/storage";

const CURRENT_STAFF_KEY = "halvorine-pos-current-staff";
const REQUIRE_STAFF_PIN_KEY = "halvorine-pos-require-staff-pin";
const CURRENT_STAFF_EVENT = "halvorine-pos-current-staff-changed";

export interface CurrentStaff {
  id: string;
  name: string;
  role: string;
}

export function getCurrentStaff(): CurrentStaff | null {
  const v = readStoredJson<CurrentStaff>("local", CURRENT_STAFF_KEY);
  return v && typeof v.id === "string" && v.id !== "" ? v : null;
}

export function storeCurrentStaff(staff: CurrentStaff | null): void {
  if (staff) writeStored("local", CURRENT_STAFF_KEY, JSON.stringify(staff));
  else removeStored("local", CURRENT_STAFF_KEY);
  window.dispatchEvent(new CustomEvent(CURRENT_STAFF_EVENT));
}

export function markStaffPinRequired(): void {
  writeStored("session", REQUIRE_STAFF_PIN_KEY, "1");
}

export function isStaffPinRequired(): boolean {
  return readStored("session", REQUIRE_STAFF_PIN_KEY) === "1";
}

export function consumeStaffPinRequired(): boolean {
  const was = isStaffPinRequired();
  removeStored("session", REQUIRE_STAFF_PIN_KEY);
  return was;
}

interface CurrentStaffValue {
  staff: CurrentStaff | null;
  setStaff: (staff: CurrentStaff) => void;
  clearStaff: () => void;
}

const CurrentStaffContext = createContext<CurrentStaffValue>({
  staff: null,
  setStaff: () => undefined,
  clearStaff: () => undefined,
});

export function CurrentStaffProvider({ children }: { children: ReactNode }) {
  const [staff, setState] = useState<CurrentStaff | null>(getCurrentStaff);
  useEffect(() => {
    const sync = () => setState(getCurrentStaff());
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === CURRENT_STAFF_KEY) sync();
    };
    window.addEventListener(CURRENT_STAFF_EVENT, sync);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(CURRENT_STAFF_EVENT, sync);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  const setStaff = useCallback((s: CurrentStaff) => storeCurrentStaff(s), []);
  const clearStaff = useCallback(() => storeCurrentStaff(null), []);
  const value = useMemo(() => ({ staff, setStaff, clearStaff }), [staff, setStaff, clearStaff]);
  return <CurrentStaffContext.Provider value={value}>{children}</CurrentStaffContext.Provider>;
}

export function useCurrentStaff(): CurrentStaffValue {
  return useContext(CurrentStaffContext);
}
