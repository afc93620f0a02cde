// What the open intake form holds on the rest of the application: the locks
// and the busy indicator wait while it is open, the repair saved by a new
// intake is remembered for this session, and the form's content is kept over
// a screen lock with the device's unlock secrets masked.
import { useEffect, useRef } from "react";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import { BEFORE_LOCK_EVENT, loadPageState, savePageState } from "../shared/pageState";
import { removeStored, writeStored } from "../shared/storage";
import { maskDraftSnapshot } from "./repairDrafts";

const OPEN_INTAKE_PREFIX = "halvorine-open-intake-";
const INTAKE_BUSY_MS = 600_000;
const PAGE_STATE_KEY_REPAIRS = "repairs";
const KEEP_EVERY_MS = 2_000;

export function rememberOpenIntake(shopId: string, repairId: string): void {
  writeStored("session", OPEN_INTAKE_PREFIX + shopId, repairId);
}

export function forgetOpenIntake(shopId: string): void {
  removeStored("session", OPEN_INTAKE_PREFIX + shopId);
}

/** The intake part of the repairs page's kept state. */
export interface KeptIntake {
  formOpen: true;
  editId: string | null;
  draftId: string | null;
  form: Record<string, unknown>;
}

type RepairsPageState = Record<string, unknown> & { intake?: KeptIntake | null };

/** Keeps the form beside whatever else the repairs page keeps; the unlock secrets never reach session storage. */
export function keepIntake(state: KeptIntake | null): void {
  const page = loadPageState<RepairsPageState>(PAGE_STATE_KEY_REPAIRS) ?? {};
  savePageState(PAGE_STATE_KEY_REPAIRS, { ...page, intake: state ? { ...state, form: maskDraftSnapshot(state.form) } : null });
}

/** The form kept over a lock, if one was open. */
export function keptIntake(): KeptIntake | null {
  const kept = loadPageState<RepairsPageState>(PAGE_STATE_KEY_REPAIRS)?.intake;
  return kept && kept.formOpen === true && kept.form && typeof kept.form === "object" ? kept : null;
}

/**
 * Whether a kept form of a new intake was saved already: a new intake's repair takes its draft's id,
 * so a repair with that id means the form was booked in and showing it again would book it twice.
 */
export function keptIntakeWasSaved(kept: KeptIntake, repairs: readonly { id: string }[]): boolean {
  return !kept.editId && !!kept.draftId && repairs.some((r) => r.id === kept.draftId);
}

/**
 * While the form is open: no scheduled lock fires, the busy indicator holds
 * off the idle lock, and the form's content is kept every two seconds and
 * just before a lock. `read` answers null once the form is saved or closed:
 * a tick that comes after that keeps nothing.
 */
export function useIntakeHold(read: () => KeptIntake | null): void {
  const { cancelScheduledLock } = useScreenLock();
  const reader = useRef(read);
  reader.current = read;
  useEffect(() => {
    cancelScheduledLock();
    beginAppBusy(INTAKE_BUSY_MS);
    return () => endAppBusy();
  }, [cancelScheduledLock]);
  useEffect(() => {
    const keep = () => keepIntake(reader.current());
    const timer = setInterval(keep, KEEP_EVERY_MS);
    window.addEventListener(BEFORE_LOCK_EVENT, keep);
    return () => {
      clearInterval(timer);
      window.removeEventListener(BEFORE_LOCK_EVENT, keep);
    };
  }, []);
}

/**
 * The form as it was before a lock: the kept fields over the stored ones. The
 * masked PIN and pattern were never kept, so the stored ones (of an edited
 * repair) stay; a new intake asks for them again.
 */
export function restoredFields(base: Record<string, unknown>, kept: KeptIntake | null): Record<string, unknown> {
  if (!kept) return base;
  const out: Record<string, unknown> = { ...base, ...kept.form };
  for (const secret of ["pin", "lock_pattern"])
    if (kept.form[secret] === null || kept.form[secret] === undefined) out[secret] = base[secret] ?? "";
  if (out.pin || out.lock_pattern) delete out.lock_secret_masked;
  return out;
}
