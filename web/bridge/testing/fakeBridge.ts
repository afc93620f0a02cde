// A fake desktop bridge for tests: each command answers from the table, anything else rejects
// with a bare string, as the shell does.
import { vi } from "vitest";

export type BridgeAnswer = (args?: Record<string, unknown>) => unknown;

export function installBridge(answers: Record<string, BridgeAnswer>) {
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    const answer = answers[cmd];
    if (!answer) throw `Command ${cmd} not found`;
    return answer(args);
  });
  window.__HALVORINE__ = { invoke };
  return invoke;
}
