// Steps at the till of the real desktop window that several end-to-end tests share: signing in to the
// local back-end's demo shop as its owner and unlocking the staff screen.
import { withText } from "./desktop.mjs";

export const demoEmail = process.env.HALVORINE_DEMO_EMAIL || "owner@demo.halvorine.local";
export const demoPassword = process.env.HALVORINE_DEMO_PASSWORD || "demo-owner-pass";

export async function pressKeys(app, digits) {
  for (const d of digits) await app.click(withText(".lock-screen button, .keypad button", d));
}

/** Signs in as the demo owner and enters the demo staff PIN; the device PIN offer is skipped. */
export async function signInToDemoShop(app) {
  await app.navigate("halvorine://localhost/login");
  await app.type("document.querySelector('input[type=email]')", demoEmail);
  await app.type("document.querySelector('input[type=password]')", demoPassword);
  await app.click(withText("button", "Sign In"));
  // The device PIN offer comes first on a new device; the staff PIN decides who sells.
  await app.waitElement(`${withText("h2", "Secure Your App")} || ${withText("h2", "Enter staff PIN")}`, 30000);
  if (await app.element(withText("h2", "Secure Your App"))) await app.click(withText("button", "Skip for Now"));
  await app.waitElement(withText("h2", "Enter staff PIN"));
  await pressKeys(app, "1234");
}

/**
 * Puts the stock item of that name into the basket through the till's search. With `paste`, the search
 * text arrives at once as a paste does, not as a burst of keys that the barcode wedge may take for a scan.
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
