// The statistics engine off the page: it holds the rows and the last result, and
// answers the page's requests one at a time.
import { answerStats, StatsSession, type StatsAnswer, type StatsRequest } from "./statsSession";

const scope = self as {
  onmessage: ((event: MessageEvent<StatsRequest>) => void) | null;
  postMessage(answer: StatsAnswer): void;
};
const session = new StatsSession();
const held = { rows: [] as Record<string, unknown>[] };

scope.onmessage = (event) => {
  const request = event.data;
  try {
    scope.postMessage({ id: request.id, value: answerStats(session, held, request) });
  } catch (error) {
    scope.postMessage({ id: request.id, error: error instanceof Error ? error.message : String(error) });
  }
};
