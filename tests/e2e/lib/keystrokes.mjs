// Keystrokes timed as staff make them, for the benchmarks: real keys through the browser's input
// pipeline (`page.keyboard`), each timed in the page from its input event until the frame after its
// results are drawn, beside the same wait for a painted frame with no key pressed. Also the longest
// gap between painted frames while watched.
//   await watchKeystrokes(context, { box: "till-search", results: "till-grid" });
//   const page = await context.newPage(); …
//   await typeTimed(page, "samsung case", bare);   // bare: an array the no-key frames go into
//   const { keys, gaps } = await keystrokeFigures(page);

/**
 * Before any page of `context` loads: times each input event of the box with the data-testid `box`
 * until `results` (a data-testid) shows the box's text in its `data-query` and the next frame is
 * painted; watches the gaps between frames once `watchFrames(page)` is called.
 */
export function watchKeystrokes(context, { box, results }) {
  return context.addInitScript(
    ({ box, results }) => {
      window.__gaps = { on: false, max: 0, over50: 0 };
      let last = 0;
      const frame = (t) => {
        if (window.__gaps.on && last) {
          const gap = t - last;
          if (gap > window.__gaps.max) window.__gaps.max = gap;
          if (gap > 50) window.__gaps.over50++;
        }
        last = t;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      window.__keys = [];
      window.__keysDone = 0;
      const tick = () =>
        new Promise((r) => {
          const c = new MessageChannel();
          c.port1.onmessage = () => r();
          c.port2.postMessage(0);
        });
      document.addEventListener(
        "input",
        (e) => {
          const input = e.target;
          if (!(input instanceof HTMLInputElement) || input.dataset.testid !== box) return;
          const t0 = e.timeStamp;
          const text = input.value;
          const shown = () => document.querySelector(`[data-testid="${results}"]`)?.dataset.query === text;
          // Checked at each frame's start: the first frame that holds the results is painted before
          // the message after it is taken.
          const wait = () => {
            if (input.value !== text) return void window.__keysDone++; // a newer key came first
            if (!shown()) return requestAnimationFrame(wait);
            tick().then(() => {
              if (text.trim()) window.__keys.push(performance.now() - t0);
              window.__keysDone++;
            });
          };
          // This listener runs before the page's own: its first look is at the next frame.
          requestAnimationFrame(wait);
        },
        true,
      );
    },
    { box, results },
  );
}

export const watchFrames = (page) => page.evaluate(() => (window.__gaps.on = true));

/** A painted frame with no key pressed: from now until the frame after the next one is drawn. */
export function bareFrame(page) {
  return page.evaluate(
    () =>
      new Promise((r) => {
        const t = performance.now();
        requestAnimationFrame(() => {
          const c = new MessageChannel();
          c.port1.onmessage = () => r(performance.now() - t);
          c.port2.postMessage(0);
        });
      }),
  );
}

/**
 * Empties the focused box and types `text` a key at a time, each key once the last one's results
 * were painted and `pauseMs` later, as a quick typist; after each key a bare frame goes into `bare`.
 * `stop()` ends the typing early.
 */
export async function typeTimed(page, text, bare, { pauseMs = 60, stop = async () => false } = {}) {
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  for (const ch of text) {
    if (await stop()) return false;
    const done = await page.evaluate(() => window.__keysDone);
    await page.keyboard.press(ch === " " ? "Space" : ch);
    await page.waitForFunction((n) => window.__keysDone > n, done, { timeout: 30_000, polling: "raf" });
    await new Promise((r) => setTimeout(r, pauseMs));
    bare.push(await bareFrame(page));
  }
  return true;
}

export const keystrokeFigures = (page) => page.evaluate(() => ({ keys: window.__keys, gaps: window.__gaps }));

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const p95 = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(0.95 * s.length))];
};
