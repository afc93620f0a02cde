// Two tills of one shop: a repair booked in on one shows on the other's repair list within
// seconds, over the back-end's realtime channel, with nobody reloading the second.
import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, launchBrowser, ownerRest, signIn, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();

async function repairsPage(browser) {
  const page = await browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/repairs`);
  await page.getByRole("heading", { name: /^Repairs \(\d+\)$/ }).waitFor();
  return page;
}

test("a repair booked in on one till appears on a second till's list over realtime", async () => {
  // A second browser of its own: its own database, session and realtime connection.
  const other = await launchBrowser();
  try {
    const second = await repairsPage(other);
    const events = [];
    second.on("console", (m) => m.text().startsWith("[Repairs] Realtime event:") && events.push(m.text()));
    const first = await repairsPage(held.browser);
    const surname = `Realtime${Date.now().toString(36)}`;

    await first.getByRole("button", { name: "New Intake" }).click();
    const form = first.getByRole("dialog", { name: "New Repair Intake" });
    await form.getByLabel("First name").fill("Rita");
    await form.getByLabel("Last name").fill(surname);
    await form.getByLabel("Make").fill("Apple");
    await form.getByLabel("Model").fill("iPhone 13");
    await form.getByLabel("Repair quote").fill("59");
    await form.getByRole("button", { name: "Save", exact: true }).click();
    await first.getByRole("dialog", { name: "Payment options" }).getByRole("button", { name: "No payment now — continue to ticket" }).click();
    await first.getByRole("dialog", { name: "Repair saved" }).getByRole("button", { name: "No ticket" }).click();
    await first.getByRole("dialog", { name: "Print shop copy?" }).getByRole("button", { name: "Skip" }).click();

    // On the back-end first, then on the second till without a reload.
    const stored = await eventually(
      () => ownerRest(`repairs?select=id,ticket_number&customer_last_name=eq.${surname}`),
      (rows) => rows.length === 1,
    );
    assert.equal(stored.length, 1, "the repair reached the back-end");
    const row = second.getByTestId("repair-row").filter({ hasText: surname });
    await row.waitFor({ timeout: 20_000 });
    assert.match(await row.innerText(), new RegExp(stored[0].ticket_number.replace(/^TKT-/, "")));
    // It came over the realtime channel, not a pull.
    assert.ok(events.some((e) => e.includes("INSERT")), `a realtime insert was received (${events.join(" | ")})`);
    // Kept on the second till as the back-end's copy.
    const kept = await second.evaluate(
      (id) =>
        new Promise((ok, bad) => {
          const open = indexedDB.open("HalvorinePOSDB");
          open.onerror = () => bad(open.error);
          open.onsuccess = () => {
            const req = open.result.transaction("repairs").objectStore("repairs").get(id);
            req.onsuccess = () => {
              ok(req.result?._syncStatus ?? null);
              open.result.close();
            };
          };
        }),
      stored[0].id,
    );
    assert.equal(kept, "synced");
  } finally {
    await other.close();
  }
});
