/** The serial print chains, one job at a time each. */

/** One job at a time; a job that fails or throws synchronously does not hold up the next. */
export class SerialChain {
  private tail: Promise<void> = Promise.resolve();
  private count = 0;

  run<T>(job: () => T | Promise<T>): Promise<T> {
    this.count += 1;
    const result = this.tail.then(() => job());
    const settled = result.then(
      () => undefined,
      () => undefined,
    );
    this.tail = settled;
    void settled.then(() => {
      this.count -= 1;
    });
    return result;
  }

  get pending(): number {
    return this.count;
  }

  /** Settles once every job queued so far has settled. */
  idle(): Promise<void> {
    return this.tail;
  }
}

const receiptChain = new SerialChain();
const labelChain = new SerialChain();

/** Receipts, repair tickets and drawer kicks. */
export function enqueueReceiptPrintJob<T>(job: () => T | Promise<T>): Promise<T> {
  return receiptChain.run(job);
}

/** Labels; they may print while a receipt prints. */
export function enqueueLabelPrintJob<T>(job: () => T | Promise<T>): Promise<T> {
  return labelChain.run(job);
}

export function isPrintQueueBusy(): boolean {
  return receiptChain.pending > 0 || labelChain.pending > 0;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
}

export async function waitForPrintQueueIdle(timeoutMs = 90_000, settleMs = 500): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (isPrintQueueBusy() && Date.now() < deadline) await sleep(50);
  let left = deadline - Date.now();
  if (left > 0) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([
      Promise.all([receiptChain.idle(), labelChain.idle()]),
      new Promise<void>((resolve) => {
        timer = setTimeout(resolve, left);
      }),
    ]);
    clearTimeout(timer);
  }
  left = deadline - Date.now();
  if (settleMs > 0 && left > 0) await sleep(Math.min(settleMs, left));
}
