// The statistics engine off the page: it holds the rows and the last result, and
// answers the page's requests one at a time.
import { answerStats, StatsSession, type StatsAnswer, type StatsRequest } from "./statsSession";

const scope = self as {
  onmessage: ((event: MessageEvent<StatsRequest>) => void) | null;
  postMessage(answer: StatsAnswer): void;
};
const session = new StatsSession();
const held = { rows: [] as Record<string, unknown>[] };

// Requests are answered in the order they came: a run waits for the period's read before it.
let turn: Promise<void> = Promise.resolve();

scope.onmessage = (event) => {
  const request = event.data;
  turn = turn.then(async () => {
    try {
      scope.postMessage({ id: request.id, value: await answerStats(session, held, request) });
    } catch (error) {
      scope.postMessage({ id: request.id, error: error instanceof Error ? error.message : String(error) });
    }
  });
};
