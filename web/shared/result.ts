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

/** The text of anything thrown, for a failed result. */
export function messageOf(error: unknown, fallback = "Something went wrong."): string {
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
