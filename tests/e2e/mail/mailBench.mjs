// Benchmark (not a test): the e-mails page with 5,000 stored messages on the local back-end (4,000 in
// the Inbox, 1,000 in Sent), in headless Chromium. Each load is timed from the moment the page has
// the mailbox's answer parsed (its own `res.json()` resolving) until the list holds the answer's rows
// (those in view drawn),
// and until the next frame is painted: the goal is one frame (16.7 ms). The bare request, sent until
// its answer is parsed, is the baseline: the part of the wait the page cannot shorten.
// "Opening the Inbox" goes from the till to the e-mails page by the sidebar; "switching folders"
// clicks Sent and Inbox in turn.
// Run: tests/e2e/till/with-backend.sh nice node tests/e2e/mail/mailBench.mjs
import { loadavg } from "node:os";
import { env, launchBrowser, serveWeb, signIn } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const INBOX = Number(process.env.MAIL_BENCH_INBOX ?? 4000);
const SENT = Number(process.env.MAIL_BENCH_SENT ?? 1000);
const ROUNDS = Number(process.env.MAIL_BENCH_ROUNDS ?? 15);
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

async function seed() {
  const token = await fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: env.email, password: env.password }),
  }).then((r) => r.json());
  const words = ["screen", "battery", "quote", "invoice", "collection", "parts", "warranty", "update", "question", "booking"];
  const rows = Array.from({ length: INBOX + SENT }, (_, i) => {
    const inbox = i < INBOX;
    const who = `customer${i}@example.com`;
    return {
      shop_id: SHOP,
      folder: inbox ? "inbox" : "sent",
      subject: `About my ${words[i % 10]} — message ${i}`,
      from_address: inbox ? who : "shop@demo.halvorine.local",
      to_addresses: [inbox ? "shop@demo.halvorine.local" : who],
      cc_addresses: i % 7 ? [] : [`copy${i}@example.com`],
      html: `<p>Hello,</p><p>This is message ${i} about the ${words[i % 10]}. ${"Some more text of an ordinary e-mail. ".repeat(8)}</p><p>Thanks</p>`,
      is_read: i % 3 !== 0,
      is_flagged: i % 11 === 0,
      created_at: new Date(Date.now() - (i % 2000) * 600_000).toISOString(),
    };
  });
  for (let i = 0; i < rows.length; i += 500) {
    const r = await fetch(`${env.backendUrl}/rest/v1/shop_mail_messages`, {
      method: "POST",
      headers: {
        apikey: env.anonKey,
        Authorization: `Bearer ${token.access_token}`,
        "Content-Type": "application/json",
        "Content-Profile": "pos",
        Prefer: "return=minimal",
      },
      body: JSON.stringify(rows.slice(i, i + 500)),
    });
    if (!r.ok) throw new Error(`seeding mail: ${r.status} ${await r.text()}`);
  }
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms over ${s.length}`;
};

await seed();
console.log(`seeded ${INBOX + SENT} messages; load average ${load()}`);
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
// As the installed program: the web service is called at its own address.
const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, userAgent: "Mozilla/5.0 Halvorine POS" });
// Each mailbox list answer notes when it was asked for and when the page had it parsed.
await context.addInitScript(() => {
  const plain = window.fetch;
  window.__mailAnswers = [];
  window.fetch = async function (input, init) {
    const url = typeof input === "string" ? input : input.url;
    let asked = {};
    try {
      asked = url.includes("/api/mailbox") ? JSON.parse(init?.body ?? "{}") : {};
    } catch {
      asked = {};
    }
    const sent = performance.now();
    const res = await plain.call(this, input, init);
    if (asked.action !== "list") return res;
    const json = res.json.bind(res);
    res.json = async () => {
      const body = await json();
      window.__mailAnswers.push({ folder: asked.folder, sent, parsed: performance.now(), rows: body.messages?.length ?? 0 });
      return body;
    };
    return res;
  };
  // Resolves once a list answer for the folder is shown: its rows in the list, then the next frame painted.
  window.__mailShown = (folder, after) =>
    new Promise((resolve) => {
      const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
      const check = async () => {
        const answer = window.__mailAnswers.find((a) => a.folder === folder && a.sent >= after);
        const list = document.querySelector('[data-testid="mail-list"]');
        if (!answer || list?.dataset.folder !== folder || Number(list.dataset.rows) !== answer.rows) return;
        if (answer.rows > 0 && !list.querySelector('[data-testid="mail-row"]')) return;
        mo.disconnect();
        const committed = performance.now();
        await new Promise((r) => requestAnimationFrame(() => r()));
        await tick();
        resolve({ request: answer.parsed - answer.sent, commit: committed - answer.parsed, painted: performance.now() - answer.parsed, rows: answer.rows });
      };
      const mo = new MutationObserver(() => void check());
      mo.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["data-rows", "data-folder"] });
      void check();
    });
});
const page = await context.newPage();
page.on("pageerror", (e) => console.error("page error:", e.message));
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor();

const nav = page.getByRole("navigation");
const opened = [];
for (let i = 0; i < ROUNDS; i++) {
  await nav.getByRole("link", { name: "POS", exact: false }).first().click();
  await page.getByTestId("till").waitFor();
  const after = await page.evaluate(() => performance.now());
  const shown = page.evaluate((after) => window.__mailShown("inbox", after), after);
  await nav.getByRole("link", { name: "Emails", exact: false }).first().click();
  opened.push(await shown);
}
const switched = [];
for (let i = 0; i < ROUNDS * 2; i++) {
  const folder = i % 2 ? "inbox" : "sent";
  const after = await page.evaluate(() => performance.now());
  const shown = page.evaluate(({ folder, after }) => window.__mailShown(folder, after), { folder, after });
  await page.getByRole("navigation", { name: "Mail folders" }).getByRole("button", { name: folder === "sent" ? "Sent" : "Inbox", exact: true }).click();
  switched.push(await shown);
}

console.log(`mailbox: ${INBOX} messages in the Inbox, ${SENT} in Sent; load average ${load()}`);
for (const [name, runs] of [
  ["opening the Inbox", opened],
  ["switching folders", switched],
]) {
  console.log(`${name}: the bare request (sent until its answer is parsed, the baseline): ${stats(runs.map((r) => r.request))}`);
  console.log(`${name}: answer until its ${runs[0].rows} rows are in the list: ${stats(runs.map((r) => r.commit))}`);
  console.log(`${name}: answer until the next frame is painted: ${stats(runs.map((r) => r.painted))}`);
}
await browser.close();
server.close();
