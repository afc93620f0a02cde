// Signing in to the local back-end's demo shop in the desktop window, as a person would: the demo
// owner's e-mail and password, the device PIN offer skipped, and the manager's staff PIN.
import { withText } from "./desktop.mjs";

export const demoEmail = process.env.HALVORINE_DEMO_EMAIL || "owner@demo.halvorine.local";
export const demoPassword = process.env.HALVORINE_DEMO_PASSWORD || "demo-owner-pass";

export async function pressKeys(app, digits) {
  for (const d of digits) await app.click(withText(".lock-screen button, .keypad button", d));
}

export async function signInToDemoShop(app, staffPin = "1234") {
  await app.navigate("halvorine://localhost/login");
  await app.type("document.querySelector('input[type=email]')", demoEmail);
  await app.type("document.querySelector('input[type=password]')", demoPassword);
  await app.click(withText("button", "Sign In"));
  // The device PIN offer comes first on a new device; the staff PIN decides who sells.
  await app.waitElement(`${withText("h2", "Secure Your App")} || ${withText("h2", "Enter staff PIN")}`, 30000);
  if (await app.element(withText("h2", "Secure Your App"))) await app.click(withText("button", "Skip for Now"));
  await app.waitElement(withText("h2", "Enter staff PIN"));
  await pressKeys(app, staffPin);
  // Signed in once the PIN is taken and the lock is gone: a page opened before that (on a slow run) would
  // find the staff PIN asked for again, over the page.
  await app.waitFor(`return !(${withText("h2", "Enter staff PIN")});`, 30000);
}
