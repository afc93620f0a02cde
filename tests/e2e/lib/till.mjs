// Steps at the till of the real desktop window that several end-to-end tests share (signing in to the demo
// shop is in demoShop.mjs and passed on from here).
import { withText } from "./desktop.mjs";

export { demoEmail, demoPassword, pressKeys, signInToDemoShop } from "./demoShop.mjs";

/**
 * Puts the stock item of that name into the basket through the till's search, typed key by key with a
 * person's pauses (see `type`). With `paste`, the search text arrives at once as a paste does, which the
 * barcode wedge never sees as keys.
 */
export async function addToBasket(app, search, name, { lines = 1, paste = false } = {}) {
  if (paste) {
    await app.waitElement("document.querySelector('[data-testid=till-search]')");
    await app.run(
      `const el = document.querySelector("[data-testid=till-search]");
       el.focus();
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, args[0]);
       el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste", data: args[0] }));
       return true;`,
      search,
    );
  } else await app.type("document.querySelector('[data-testid=till-search]')", search);
  await app.click(`document.querySelector(${JSON.stringify(`[data-testid="till-item-${name}"]`)})`);
  // A tapped product opens the price keypad at its catalogue price; "Add" takes it.
  await app.click("document.querySelector('[data-testid=price-keypad-confirm]')");
  await app.waitElement(
    `[...document.querySelectorAll('[data-testid=till-line]')].length === ${lines} && document.querySelector('[data-testid=till-line]')`,
  );
}

/** Waits for the sale's receipt choice and answers its receipt number (null when it never came). */
export async function receiptNumberShown(app, timeoutMs = 60_000) {
  try {
    const shown = await app.waitFor(`return document.querySelector("[data-testid=till-receipt-number]")?.textContent ?? null;`, timeoutMs);
    return /Receipt (\S+)/.exec(shown)?.[1] ?? null;
  } catch {
    await app.screenshot("no-receipt-choice.png").catch(() => undefined);
    return null;
  }
}
