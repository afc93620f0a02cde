// Whether the back-end answers: the one meaning of online in the data layer. Every request of the
// back-end client and the sync mark's probe tell it; the browser's offline flag is the fast path.
let answers = true;
const whenBack = new Set<() => void>();

/** The browser's own flag: false only when there is no network at all (and where there is no navigator). */
export function browserOnline(): boolean {
  if (typeof navigator === "undefined" || navigator === null) return false;
  return navigator.onLine !== false;
}

/** Whether the last request or probe reached the back-end (true until one says otherwise). */
export function backendAnswers(): boolean {
  return answers;
}

/** Records what a request or probe found; true when that changed the signal. */
export function setBackendAnswers(answered: boolean): boolean {
  if (answers === answered) return false;
  answers = answered;
  if (answered) for (const listener of [...whenBack]) listener();
  return true;
}

/** Calls `listener` each time the back-end answers again after it did not; returns the stop function. */
export function onBackendAnswersAgain(listener: () => void): () => void {
  whenBack.add(listener);
  return () => whenBack.delete(listener);
}
