// The one shape of an operation that can fail: a value, or a message that says
// what to do next. Operations return it instead of throwing to a page.

export type Result<T = void, E = string> = { ok: true; value: T } | { ok: false; error: E };

export function ok(): Result<void, never>;
export function ok<T>(value: T): Result<T, never>;
export function ok<T>(value?: T): Result<T | undefined, never> {
  return { ok: true, value };
}

export function fail<E = string>(error: E): Result<never, E> {
  return { ok: false, error };
}

/** A failure a caller branches on: a code for the branch, and the message shown as it stands. */
export interface Coded<C extends string> {
  code: C;
  message: string;
}

export function failWith<C extends string>(code: C, message: string): Result<never, Coded<C>> {
  return fail({ code, message });
}

/** What a page shows for a result whose value and error are both sentences. */
export function said(result: Result<string, string>): string {
  return result.ok ? result.value : result.error;
}

/** The text of anything thrown, for a failed result. */
function messageOf(error: unknown, fallback = "Something went wrong."): string {
  if (error instanceof Error && error.message) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    const text = (error as { message: string }).message;
    if (text) return text;
  }
  if (typeof error === "string" && error) return error;
  return fallback;
}

/** Runs a step and turns a throw into a failed result. */
export async function attempt<T>(step: () => Promise<T>, fallback?: string): Promise<Result<T>> {
  try {
    return ok(await step());
  } catch (error) {
    return fail(messageOf(error, fallback));
  }
}
