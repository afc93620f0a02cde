// The repairs still waiting to reach the back-end: how often the page counts
// them, and what "Retry sync now" tells the user afterwards.
import type { RepairSyncOutcome } from "../data/repairSyncRetry";

const COUNT_WHILE_WAITING_MS = 8_000;
const COUNT_OTHERWISE_MS = 30_000;

export function countInterval(waiting: number, online: boolean): number {
  return waiting > 0 && online ? COUNT_WHILE_WAITING_MS : COUNT_OTHERWISE_MS;
}

export function offlineBannerTitle(waiting: number): string {
  return `Offline — ${waiting} repair${waiting === 1 ? "" : "s"} waiting to sync`;
}

export function retryMessage(outcome: RepairSyncOutcome): string {
  if (outcome.waiting === 0) return "All repairs are now synced to the cloud.";
  const tail = outcome.firstError ? ` ${outcome.firstError}` : outcome.pushed ? "" : " Check you are signed in and online.";
  return `${outcome.waiting} repair(s) still waiting to sync.${tail}`;
}
