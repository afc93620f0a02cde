// A fake desktop bridge for tests: each command answers from the table, anything else is refused the
// way the shell refuses it.
import { vi } from "vitest";

export type BridgeAnswer = (args?: Record<string, unknown>) => unknown;

/** A rejection as the page bridge gives it: an error whose text is the message alone, with the shell's code. */
export function shellFailure(message: string, code?: string): Error {
  const error = new Error(message) as Error & { code?: string };
  error.name = "";
  if (code) error.code = code;
  return error;
}

export function installBridge(answers: Record<string, BridgeAnswer>) {
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    const answer = answers[cmd];
    if (!answer) throw shellFailure(`Command ${cmd} not found`);
    return answer(args);
  });
  window.__HALVORINE__ = { invoke };
  return invoke;
}
