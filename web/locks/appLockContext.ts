import { createContext, useContext } from "react";

export interface AppLockValue {
  isLocked: boolean;
  /** True while the lock screen, the PIN offer or the first PIN check covers the pages. */
  inputBlocked: boolean;
  lock: () => void;
  unlock: () => void;
  hasPin: boolean;
  hasBiometric: boolean;
  biometricEnabled: boolean;
}

export const AppLockContext = createContext<AppLockValue>({
  isLocked: false,
  inputBlocked: false,
  lock: () => undefined,
  unlock: () => undefined,
  hasPin: false,
  hasBiometric: false,
  biometricEnabled: false,
});

export function useAppLock(): AppLockValue {
  return useContext(AppLockContext);
}
