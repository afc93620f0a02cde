// The statistics engine off the page: it reads or is handed the period's rows, holds
// them and the last result, and answers the page's requests.
import { answerStats, StatsSession, type StatsAnswer, type StatsRequest } from "./statsSession";

const scope = self as {
  onmessage: ((event: MessageEvent<StatsRequest>) => void) | null;
  postMessage(answer: StatsAnswer): void;
};
const session = new StatsSession();
const held = { rows: [] as Record<string, unknown>[] };

// The page orders what depends on the held rows (a run is asked once the period's read has answered),
// so a request is answered as soon as it can be: the first figures' tree is not held up by the read.
scope.onmessage = (event) => {
  const request = event.data;
  const answer = (value: unknown) => scope.postMessage({ id: request.id, value });
  const fail = (error: unknown) => scope.postMessage({ id: request.id, error: error instanceof Error ? error.message : String(error) });
  try {
    void Promise.resolve(answerStats(session, held, request)).then(answer, fail);
  } catch (error) {
    fail(error);
  }
};
