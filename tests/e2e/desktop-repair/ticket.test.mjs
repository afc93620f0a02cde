// A repair booked in at the real desktop window, signed in to the local back-end's demo shop: its ticket
// printed from the preview onto the simulated Star queue, its sticker onto the simulated DeTong DP30P
// (both read back dot for dot), and its ticket e-mailed as a PDF into the back-end's captured outbox.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { homedir, tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, DesktopSession, repoRoot, withText } from "../lib/desktop.mjs";
import { decodeDp30pLabel, dotsToPng } from "../lib/labelRaster.mjs";
import { decodeStarRaster } from "../lib/starRaster.mjs";
import { demoEmail, demoPassword, signInToDemoShop } from "../lib/till.mjs";

const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const STAR_QUEUE = "Star TSP100 Cutter (TSP143)";
const work = mkdtempSync(join(tmpdir(), "halvorine-repair-print-"));
const outDir = join(work, "out");
const surname = `Ticket${Date.now().toString(36)}`;
// An address of this run only, so that the outbox's earlier messages are not taken for this one.
const email = `${surname.toLowerCase()}@example.com`;
let app;

// The program's default machine with USB support already installed, so that the DeTong is listed.
function machineWithUsbSupport() {
  const source = readFileSync(join(repoRoot, "src/platform/sim/default_machine.cpp"), "utf8");
  const machine = JSON.parse(/R"json\(([\s\S]*?)\)json"/.exec(source)[1]);
  machine.services.UsbDk = { installed: true, running: true };
  machine.files.push({ path: "C:\\Windows\\System32\\drivers\\UsbDk.sys", content: "driver" });
  return machine;
}

const backendEnv = Object.fromEntries(
  execFileSync(join(repoRoot, "scripts/backend"), ["env"], { encoding: "utf8" })
    .split("\n")
    .map((l) => /^export (\w+)=(.*)$/.exec(l))
    .filter(Boolean)
    .map((m) => [m[1], m[2].replace(/^'|'$/g, "")]),
);
const outboxDir = join(
  process.env.HALVORINE_BACKEND_DATA || join(process.env.XDG_DATA_HOME || join(homedir(), ".local/share"), "halvorine-pos/backend"),
  "outbox",
);

async function asOwner(method, path, body) {
  const token = await fetch(`${backendEnv.HALVORINE_BACKEND_URL}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: backendEnv.HALVORINE_BACKEND_ANON_KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ email: demoEmail, password: demoPassword }),
  }).then((r) => r.json());
  const r = await fetch(`${backendEnv.HALVORINE_BACKEND_URL}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: backendEnv.HALVORINE_BACKEND_ANON_KEY,
      Authorization: `Bearer ${token.access_token}`,
      "Accept-Profile": "pos",
      "Content-Profile": "pos",
      "Content-Type": "application/json",
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
  return r.status === 204 ? null : r.json();
}

let savedMode;
before(async () => {
  // The shop sends tickets as a welcome letter with the ticket attached as a PDF.
  [{ repair_email_default_mode: savedMode }] = await asOwner("GET", `shop_settings?select=repair_email_default_mode&shop_id=eq.${SHOP}`);
  await asOwner("PATCH", `shop_settings?shop_id=eq.${SHOP}`, { repair_email_default_mode: "welcome_pdf" });
  const machineFile = join(work, "machine.json");
  writeFileSync(machineFile, JSON.stringify(machineWithUsbSupport()));
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir, HALVORINE_SIM_MACHINE: machineFile } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  await asOwner("PATCH", `shop_settings?shop_id=eq.${SHOP}`, { repair_email_default_mode: savedMode ?? null }).catch(() => undefined);
  rmSync(work, { recursive: true, force: true });
});

const jobs = () => {
  try {
    return readdirSync(outDir).sort();
  } catch {
    return [];
  }
};
const newJobs = (seen) => jobs().filter((f) => !seen.includes(f));
const field = (dialog, label) =>
  `[...document.querySelectorAll('[role=dialog][aria-label=${JSON.stringify(dialog)}] label')].find((l) => l.firstChild?.textContent?.trim() === ${JSON.stringify(label)})?.querySelector("input")`;
const inDialog = (dialog, text) =>
  `[...document.querySelectorAll('[role=dialog][aria-label=${JSON.stringify(dialog)}] button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;

// Puts a whole value into a field at once, as a paste does, then leaves the field.
async function fill(expression, text) {
  await app.waitElement(expression);
  const r = await app.run(
    `const el = ${expression};
     el.focus();
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, args[0]);
     el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste", data: args[0] }));
     el.blur();
     return el.value;`,
    text,
  );
  assert.ok(r.ok, `filled ${text} (${JSON.stringify(r)})`);
}

test("book a repair in, print its ticket and sticker, and e-mail the ticket as a PDF", async () => {
  await signInToDemoShop(app);
  await app.run(`localStorage.setItem("halvorine-pos-tauri-printer", args[0]); localStorage.setItem("halvorine-pos-tauri-printer-kind", "spooler"); return true;`, STAR_QUEUE);
  await app.navigate("halvorine://localhost/repairs");
  await app.click(withText("button", "New Intake"));
  await app.click(inDialog("New Repair Intake", "No — New Customer"));
  await fill(field("New Repair Intake", "First name"), "Rita");
  await fill(field("New Repair Intake", "Last name"), surname);
  await fill(field("New Repair Intake", "Email"), email);
  await fill(field("New Repair Intake", "Make"), "Apple");
  await fill(field("New Repair Intake", "Model"), "iPhone 13");
  await app.click(inDialog("New Repair Intake", "Save"));
  await app.click(inDialog("Payment options", "No payment now — continue to ticket"));

  // The ticket: previewed, then printed to the Star queue as a raster job.
  await app.click(inDialog("Repair saved", "Print ticket"));
  await app
    .waitFor(
      `return document.querySelector("[data-testid=print-preview-frame]")?.contentDocument?.body?.innerText.toLowerCase().includes(${JSON.stringify(surname.toLowerCase())});`,
      60000,
    )
    .catch(async (err) => {
      await app.screenshot("repair-ticket-preview-failed.png");
      const shown = await app.run(`return document.querySelector("[data-testid=print-preview-frame]")?.contentDocument?.body?.innerText ?? document.body.innerText;`);
      throw new Error(`${err.message}\nshown: ${JSON.stringify(shown).slice(0, 2000)}`);
    });
  const ticket = await app.waitFor(`return /TKT-[0-9A-Za-z-]+/.exec(document.querySelector("[data-testid=print-preview-frame]").contentDocument.body.innerText)?.[0];`);
  await app.screenshot("repair-ticket-preview.png");
  const beforeTicket = jobs();
  await app.click(`document.querySelector("[data-testid=print-preview-print]")`);
  await app.waitElement(`[...document.querySelectorAll('[role=dialog][aria-label="Print shop copy?"]')][0]`, 90000);
  const ticketJob = newJobs(beforeTicket).find((f) => f.endsWith(".bin") && /spooler/.test(f));
  assert.ok(ticketJob, `the ticket went to the Star queue: ${newJobs(beforeTicket)}`);
  const raster = readFileSync(join(outDir, ticketJob));
  assert.deepEqual([...raster.subarray(0, 4)], [0x1b, 0x2a, 0x72, 0x41], "a Star raster job");
  const starRows = decodeStarRaster(raster);
  assert.equal(starRows[0].length, 576, "an 80 mm ticket");
  assert.ok(starRows.filter((r) => r.includes(1)).length > 200, "the ticket carries its text and barcode");
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, "repair-ticket-star.png"), dotsToPng(starRows));

  // The sticker: the DeTong is paired from the native list and takes the repair's label.
  const beforeLabel = jobs();
  await app.click(inDialog("Print shop copy?", "Print sticker label"));
  await app.waitFor(`return !document.querySelector('[role=dialog][aria-label="Print shop copy?"]')`, 90000);
  const labelJob = newJobs(beforeLabel).find((f) => f.endsWith(".bin") && /usb/.test(f) && /DeTong/.test(f));
  assert.ok(labelJob, `the sticker went to the DeTong over USB: ${newJobs(beforeLabel)}`);
  const label = readFileSync(join(outDir, labelJob));
  assert.deepEqual([...label.subarray(0, 8)], [0x1e, 0x3e, 0x1f, 0x20, 0x02, 0x00, 0x01, 0x88], "LPAPI packets of a DP30P job");
  const dots = decodeDp30pLabel(label);
  assert.equal(dots[0].length, 74 * 8, "rows of a 50 mm label at 300 dpi");
  const inked = dots.filter((row) => row.includes(1)).length;
  assert.ok(inked > 150, `the sticker carries the shop, customer, device and barcode (${inked} inked rows)`);
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, "repair-sticker-dp30p.png"), dotsToPng(dots));

  // The e-mail: the ticket as a PDF attachment, captured by the local web service.
  await app.click(`[...document.querySelectorAll("[data-testid=repair-row]")].find((r) => r.textContent.includes(${JSON.stringify(surname)}))?.querySelector("td")`);
  await app.click(`[...document.querySelectorAll(".repair-detail-actions button")].find((b) => b.textContent.trim() === "Email ticket")`);
  await app.waitElement(`document.querySelector('[role=dialog][aria-label="Email Repair Ticket"]')`);
  await app.screenshot("repair-email-dialog.png");
  await app.click(inDialog("Email Repair Ticket", "Send Email"));
  await app.waitFor(`return !document.querySelector('[role=dialog][aria-label="Email Repair Ticket"]')`, 90000).catch(async (err) => {
    await app.screenshot("repair-email-failed.png");
    const shown = await app.run(
      `const d = document.querySelector('[role=dialog][aria-label="Email Repair Ticket"]'); return (d?.querySelector("[role=alert]")?.textContent ?? "(no message)") + " | " + [...(d?.querySelectorAll("button") ?? [])].map((b) => b.textContent).join(", ");`,
    );
    throw new Error(`${err.message}\nshown: ${JSON.stringify(shown)}`);
  });

  const captured = readdirSync(outboxDir)
    .filter((f) => f.includes("send_email"))
    .map((f) => JSON.parse(readFileSync(join(outboxDir, f), "utf8")))
    .find((m) => m.purpose === "repair_ticket" && m.to === email && (m.attachments ?? []).length);
  assert.ok(captured, "the e-mail reached the outbox with its attachment");
  const [pdf] = captured.attachments;
  assert.deepEqual([pdf.filename, pdf.contentType], [`repair-${ticket}.pdf`, "application/pdf"]);
  const bytes = Buffer.from(pdf.content, "base64").toString("latin1");
  assert.ok(bytes.startsWith("%PDF-"), "a PDF file");
  assert.equal((bytes.match(/\/Type \/Page\b/g) ?? []).length, 1, "one page");
  assert.ok(bytes.includes(`(${ticket})`) || bytes.includes(ticket), "the ticket number is in the PDF's text");
  writeFileSync(join(artifactsDir, "repair-ticket-email.pdf"), Buffer.from(pdf.content, "base64"));
  assert.ok(!captured.html.includes("PIN"), "the e-mail carries no passcode");
  // Marked e-mailed on the repair itself, which then reaches the back-end with its next push.
  let marked = false;
  for (let i = 0; i < 60 && !marked; i++) {
    const [row] = await asOwner("GET", `repairs?select=ticket_email_sent&ticket_number=eq.${ticket}`);
    marked = row?.ticket_email_sent === true;
    if (!marked) await new Promise((r) => setTimeout(r, 500));
  }
  assert.ok(marked, "the back-end has the ticket marked as e-mailed");
});
