// Card sales at the till of the real desktop window. In the first, the stand-in terminal declines the
// first try, the second is cancelled on the terminal while it waits for the customer, the third is
// approved, and the receipt is printed onto the simulated Star queue. In the second, the terminal takes
// the card and drops the connection before it answers: the next try asks what became of the payment and
// records the sale without charging again.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, DesktopSession, repoRoot, withText } from "../lib/desktop.mjs";
import { addToBasket, receiptNumberShown, signInToDemoShop } from "../lib/till.mjs";

const work = mkdtempSync(join(tmpdir(), "halvorine-card-sale-"));
const outDir = join(work, "jobs");
let app;
let terminal;
let relay;

/** The running local back-end's addresses, as `scripts/backend env` prints them. */
function backendEnv() {
  const text = execFileSync(join(repoRoot, "scripts/backend"), ["env"], { encoding: "utf8" });
  return Object.fromEntries([...text.matchAll(/^export (\w+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
}

async function startTerminal() {
  const envFile = join(work, "terminal.env");
  const child = spawn("node", ["--import", "tsx", "terminal/main.ts", "--delay-ms", "1500"], {
    cwd: join(repoRoot, "backend"),
    env: { ...process.env, ...backendEnv(), HALVORINE_TERMINAL_ENV_FILE: envFile },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  for (let i = 0; i < 300; i++) {
    try {
      const env = Object.fromEntries([...readFileSync(envFile, "utf8").matchAll(/^(\w+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
      return { child, env, log: () => log };
    } catch {
      if (child.exitCode !== null) throw new Error(`the stand-in terminal did not start: ${log}`);
      await new Promise((ok) => setTimeout(ok, 100));
    }
  }
  throw new Error(`the stand-in terminal did not answer: ${log}`);
}

before(async () => {
  mkdirSync(outDir);
  terminal = await startTerminal();
  const key = terminal.env.HALVORINE_TERMINAL_KEY;
  const base = `http://${terminal.env.HALVORINE_TERMINAL_HOST}:${terminal.env.HALVORINE_TERMINAL_PORT}`;
  relay = (path, body) =>
    fetch(`${base}${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then((r) => r.json());
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  if (terminal && terminal.child.exitCode === null) terminal.child.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
});

const overlayShows = (title) =>
  `return document.querySelector('[data-testid=till-terminal-overlay] h3')?.textContent === ${JSON.stringify(title)};`;

/** A cable into the basket, paid by card on the stand-in terminal; answers the overlay's text once it shows `title`. */
async function payCableByCard(title) {
  await addToBasket(app, "usb c cable", "USB-C Charging Cable 1m", { paste: true });
  await app.click("document.querySelector('[data-testid=till-checkout]')");
  await app.click("document.querySelector('[data-testid=till-method-card]')");
  // The till reads the terminal the stand-in put into the shop's gateways from the back-end.
  await app.click(withText("[data-testid=till-terminal] option", "Counter terminal (stand-in) (worldpay nexo)"));
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  await app.waitFor(overlayShows(title), 30000);
  return (await app.run("return document.querySelector('[data-testid=till-terminal-overlay]').textContent")).value;
}

test("a card declined, one cancelled on the terminal, one approved, and its receipt printed", async () => {
  await relay("/control/script", {
    replace: true,
    steps: [{ outcome: "decline", errorDetail: "Insufficient funds" }, { outcome: "approve", delayMs: 120_000 }, { outcome: "approve" }],
  });
  await signInToDemoShop(app);
  await app.navigate("halvorine://localhost/pos");
  assert.match(await payCableByCard("Card Declined"), /Insufficient funds/);
  await app.screenshot("card-declined.png");

  await app.click(withText("[data-testid=till-terminal-overlay] button", "Try Again"));
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  await app.waitFor(overlayShows("Waiting for Customer"));
  await app.screenshot("card-waiting.png");
  await app.click(withText("[data-testid=till-terminal-overlay] button", "Cancel on Terminal"));
  await app.waitFor("return document.querySelector('[data-testid=till-toast]')?.textContent === 'Payment cancelled on terminal.'");

  // The next try first asks what became of the cancelled one; the terminal says cancelled, so the card is taken.
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  const receipt = await receiptNumberShown(app);
  assert.ok(receipt, "the card sale is complete");
  await app.screenshot("card-sale-complete.png");

  const payments = await relay("/control/payments");
  assert.deepEqual(
    payments.map((p) => p.state),
    ["declined", "cancelled", "approved"],
    "one card declined, one cancelled and one approved: never a second charge",
  );
  assert.ok(
    payments[2].amount === 9.99 && payments.every((p) => p.amount === payments[2].amount),
    `the sale's amount each time, in pounds to the penny (${JSON.stringify(payments)})`,
  );

  await app.click("document.querySelector('[data-testid=till-print-receipt]')");
  await app.waitFor("return !document.querySelector('[data-testid=till-receipt-choice]')", 60000);
  const jobs = readdirSync(outDir)
    .filter((f) => f.endsWith(".bin"))
    .sort();
  assert.ok(jobs.length >= 1, `a job on the simulated Star queue (${jobs})`);
  const bytes = readFileSync(join(outDir, jobs[0]));
  assert.deepEqual([...bytes.subarray(0, 4)], [0x1b, 0x2a, 0x72, 0x41], "the receipt is a Star raster job");
  const pictures = readdirSync(outDir)
    .filter((f) => f.endsWith(".png"))
    .sort();
  assert.ok(pictures.length >= 1, "the simulated machine kept a picture of the receipt");
  mkdirSync(artifactsDir, { recursive: true });
  copyFileSync(join(outDir, pictures[0]), join(artifactsDir, "card-sale-receipt-printed.png"));
});

test("a card taken while the terminal's answer was lost is recorded without a second charge", async () => {
  const before = (await relay("/control/payments")).length;
  await relay("/control/script", { replace: true, steps: [{ outcome: "approve", delivery: "drop" }] });
  // The previous sale may have started the staff screen's lock countdown.
  if (await app.element(withText("button", "Stay logged in"))) await app.click(withText("button", "Stay logged in"));
  await app.waitElement("document.querySelector('[data-testid=till-search]')");
  assert.match(await payCableByCard("Payment Failed"), /connection to the terminal was lost/);
  await app.screenshot("card-answer-lost.png");

  await app.click(withText("[data-testid=till-terminal-overlay] button", "Try Again"));
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  assert.ok(await receiptNumberShown(app), "the sale is recorded with the payment the terminal took");
  const payments = (await relay("/control/payments")).slice(before);
  assert.deepEqual(
    payments.map((p) => p.state),
    ["approved"],
    "the terminal was asked about its payment, not sent a second one",
  );
  await app.screenshot("card-answer-lost-recorded.png");

  // A next-visit code added at the receipt choice goes on this sale (the till printer's picture leaves
  // promo blocks to the A4 page and the e-mail), and the receipt still prints.
  const jobsBefore = readdirSync(outDir).filter((f) => f.endsWith(".png")).length;
  await app.click("document.querySelector('[data-testid=till-add-receipt-promo]')");
  await app.click(withText("[data-testid=promo-receipt-dialog] button", "10% off next visit"));
  await app.waitFor("return !document.querySelector('[data-testid=promo-receipt-dialog]')");
  await app.waitFor("return /will print on this receipt/.test(document.querySelector('[data-testid=till-toast]')?.textContent ?? '')");
  await app.click("document.querySelector('[data-testid=till-print-receipt]')");
  await app.waitFor("return !document.querySelector('[data-testid=till-receipt-choice]')", 60000);
  const pictures = readdirSync(outDir)
    .filter((f) => f.endsWith(".png"))
    .sort();
  assert.equal(pictures.length, jobsBefore + 1, "one more receipt picture on the simulated machine");
  copyFileSync(join(outDir, pictures.at(-1)), join(artifactsDir, "card-sale-promo-receipt-printed.png"));
});
