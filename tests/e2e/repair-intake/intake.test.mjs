// The repair intake form end to end in headless Chromium against the local back-end: a customer
// found by search, repair work from the item picker, an accessory scanned in, the device pattern
// drawn on the grid, extras, a custom field and an extra contact; a second till sees the new repair
// arrive over realtime. Photos taken while offline reach the repair once the device is back online, and
// a camera shot opens in the photo editor.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";
import { deflateSync } from "node:zlib";
import {
  eventually,
  ownerRest,
  repoRoot,
  signIn,
  tillSession,
} from "../till/harness.mjs";

const till = tillSession();
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const PRIYA = "5e3d0000-0000-4000-8000-0000000000d2";
const shots = process.env.E2E_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });
const shot = (page, name) =>
  shots
    ? page.screenshot({ path: join(shots, `${name}.png`), fullPage: true })
    : null;

/** A small solid PNG, made here so that no sample file is needed. */
function png(width, height, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.from(Array.from({ length: width }, () => rgb).flat()),
  ]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

async function openRepairs(page) {
  await signIn(page, till.origin);
  await page.goto(`${till.origin}/repairs`);
  await page.getByRole("heading", { name: /^Repairs \(\d+\)$/ }).waitFor();
  await page.getByTestId("repair-row").first().waitFor();
}

/** Presses on dots of the pattern grid in order, dragging from one to the next. */
async function drawPattern(page, dots) {
  const centre = async (dot) => {
    const box = await page.locator(`[data-dot="${dot}"]`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const first = await centre(dots[0]);
  await page.mouse.move(first.x, first.y);
  await page.mouse.down();
  for (const dot of dots.slice(1)) {
    const c = await centre(dot);
    await page.mouse.move(c.x, c.y, { steps: 6 });
  }
  await page.mouse.up();
}

test("an intake books a found customer's phone with picked and scanned items, and a second till sees it arrive", async () => {
  const page = await till.newPage();
  const other = await till.newPage();
  await openRepairs(page);
  await openRepairs(other);

  await page.getByRole("button", { name: "New Intake" }).click();
  const form = page.getByRole("dialog", { name: "New Repair Intake" });
  await form.getByRole("button", { name: "Yes — Search Existing" }).click();
  await form.getByLabel("Search customers").fill("priya sh");
  await form.getByRole("option").filter({ hasText: "Priya Shah" }).waitFor();
  await form.getByLabel("Search customers").press("Enter");
  await eventually(
    () => form.getByLabel("First name").inputValue(),
    (v) => v === "Priya",
  );
  assert.equal(await form.getByLabel("Mobile").inputValue(), "07700 900002");

  await form.getByLabel("Make").fill("Apple");
  await form.getByLabel("Model").fill("iPhone 13");
  await form.getByRole("combobox", { name: "Colour", exact: true }).fill("Black");
  await form.getByLabel("Device lock").selectOption("pattern");
  await drawPattern(page, [1, 2, 3, 6]);
  await form.getByText("1→2 2→3 3→6").waitFor();

  // Repair work from the till's item picker, through the price prompt.
  await form.getByRole("button", { name: "Add repair work / parts" }).click();
  const picker = page.getByTestId("item-picker");
  await picker.getByRole("button", { name: "Repairs", exact: true }).click();
  await picker.getByRole("button", { name: "Screen Replacement" }).click();
  await page.getByTestId("price-keypad-confirm").click();
  await form.getByText("Repair work: £79.00").waitFor();
  assert.equal(await form.getByLabel("Repair quote").inputValue(), "79");

  // An accessory scanned with the keyboard-wedge reader while no text field has the focus.
  await form.getByRole("heading", { name: "New Repair Intake" }).click();
  await page.keyboard.type("5012345000035", { delay: 5 });
  await page.keyboard.press("Enter");
  await page.getByText("Added Silicone Phone Case").waitFor();
  await form.getByText("Accessories: £12.50").waitFor();
  await form.getByText("Customer total: £91.50").waitFor();

  await form.getByRole("checkbox", { name: "Tempered Glass" }).check();
  await form.getByText("Sold by: Alex Morgan").waitFor();
  await form.getByRole("button", { name: "Add custom field" }).click();
  await form.getByLabel("Field name").fill("Case colour");
  await form.getByLabel("Field value").fill("Blue");
  await form.getByRole("button", { name: "Add Contact" }).click();
  await form.getByLabel("Contact label").fill("Work");
  await form.getByLabel("Contact value").fill("0161 496 0000");
  await shot(page, "intake-filled");
  await form.getByText("Customer total").scrollIntoViewIfNeeded();
  await shot(page, "intake-items");

  // Kept over a lock, the form never writes the pattern into session storage.
  await page.waitForTimeout(2500);
  const session = await page.evaluate(() =>
    Object.values(sessionStorage).join("\n"),
  );
  assert.ok(
    session.includes("Case colour"),
    "the open form is kept in the page state",
  );
  assert.ok(
    !session.includes("1-2-3-6"),
    "the pattern is not kept in session storage",
  );

  await form.getByRole("button", { name: "Save", exact: true }).click();
  await page
    .getByText(/Repair saved\. Ticket: .+ — choose payment option below\./)
    .waitFor();
  await shot(page, "intake-saved");

  const [repair] = await eventually(
    () =>
      ownerRest(
        `repairs?select=*&customer_id=eq.${PRIYA}&device_model=eq.iPhone%2013`,
      ),
    (rows) => rows.length === 1,
  );
  assert.ok(repair, "the repair reached the back-end");
  assert.equal(repair.shop_id, SHOP);
  assert.equal(repair.lock_type, "pattern");
  assert.equal(repair.lock_pattern, "1-2-3-6");
  assert.equal(repair.pin, null);
  assert.equal(repair.quoted_price, 79);
  assert.deepEqual(repair.custom_metadata, { "Case colour": "Blue" });
  assert.equal(repair.extras.tempered_glass.value, true);
  assert.equal(repair.extras.tempered_glass.staff_name, "Alex Morgan");
  assert.deepEqual(
    repair.repair_items.map((i) => [i.name, i.item_kind, i.price, i.qty]),
    [
      ["Repairs — Screen Replacement", "repair", 79, 1],
      ["Silicone Phone Case", "accessory", 12.5, 1],
    ],
  );
  assert.ok(
    !JSON.stringify(repair).includes("0161 496 0000"),
    "extra contacts are not stored on the repair",
  );
  const [customer] = await eventually(
    () => ownerRest(`customers?select=contacts,repair_count&id=eq.${PRIYA}`),
    (rows) => Array.isArray(rows[0]?.contacts) && rows[0].contacts.length > 0,
  );
  assert.deepEqual(customer.contacts, [
    { type: "phone", label: "Work", value: "0161 496 0000" },
  ]);
  const drafts = await ownerRest(`repair_drafts?select=id&id=eq.${repair.id}`);
  assert.deepEqual(drafts, [], "the draft went with the save");

  // The second till shows the repair without a reload.
  await other
    .getByTestId("repair-row")
    .filter({ hasText: "iPhone 13" })
    .filter({ hasText: "Priya Shah" })
    .waitFor({ timeout: 30_000 });
  await shot(other, "second-till");

  // Edited later, the history names the change and keeps the pattern out of it.
  await page.getByRole("button", { name: /^No payment now/ }).click();
  // No ticket and no shop copy this time.
  await page.getByRole("dialog", { name: "Repair saved" }).getByRole("button", { name: "No ticket" }).click();
  await page.getByRole("dialog", { name: "Print shop copy?" }).getByRole("button", { name: "Skip" }).click();
  await page.getByTestId("repair-row").filter({ hasText: "iPhone 13" }).filter({ hasText: "Priya Shah" }).click();
  await page.getByRole("button", { name: /^Edit/ }).click();
  const edit = page.getByRole("dialog", { name: "Edit Repair" });
  await edit.getByRole("region", { name: "Repair History" }).getByText("Booked In").waitFor();
  await edit.getByRole("combobox", { name: "Colour", exact: true }).fill("Red");
  await shot(page, "edit-history");
  await edit.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText("Repair saved.").waitFor();
  const [after] = await eventually(
    () => ownerRest(`repairs?select=colour,technician_notes,lock_pattern&id=eq.${repair.id}`),
    (rows) => rows[0]?.colour === "Red",
  );
  assert.match(after.technician_notes, /Colour: Black > Red/);
  assert.ok(!after.technician_notes.includes("1-2-3"), "the history never carries the pattern");
  assert.equal(after.lock_pattern, "1-2-3-6");
  await page.context().close();
  await other.context().close();
});

test("photos taken offline for a new intake reach its repair once the device is online again", async () => {
  const page = await till.newPage();
  await openRepairs(page);
  await page.getByRole("button", { name: "New Intake" }).click();
  const form = page.getByRole("dialog", { name: "New Repair Intake" });
  await form.getByLabel("Last name").fill("Offline");
  await form.getByLabel("Make").fill("Google");
  await form.getByLabel("Model").fill("Pixel 7");

  await page.context().setOffline(true);
  await form.getByLabel("Choose Files").setInputFiles([
    {
      name: "front.png",
      mimeType: "image/png",
      buffer: png(40, 30, [200, 30, 30]),
    },
    {
      name: "back.png",
      mimeType: "image/png",
      buffer: png(30, 40, [30, 30, 200]),
    },
  ]);
  // Touched up on this device before it leaves: one turned a quarter, the other cropped square.
  const previewSize = (name) =>
    form
      .locator(".photo-uploader-picked li")
      .filter({ hasText: name })
      .locator("img")
      .evaluate((img) => new Promise((ok) => (img.complete ? ok(`${img.naturalWidth}x${img.naturalHeight}`) : (img.onload = () => ok(`${img.naturalWidth}x${img.naturalHeight}`)))));
  await form.getByRole("button", { name: /front\.png.*Tap to edit/ }).click();
  const editor = page.getByRole("dialog", { name: "Edit Photo" });
  await editor.getByRole("button", { name: "↻ Right" }).click();
  await editor.getByRole("button", { name: "⟲ Undo" }).isEnabled();
  await shot(page, "photo-editor");
  await editor.getByRole("button", { name: "✓ Apply Changes" }).click();
  await editor.waitFor({ state: "detached" });
  assert.equal(await previewSize("front.png"), "30x40");
  await form.getByRole("button", { name: /back\.png.*Tap to edit/ }).click();
  await editor.getByRole("button", { name: "⬚ Square Crop" }).click();
  await editor.getByRole("heading", { name: "Square Crop — Drag image to position, zoom to fit" }).waitFor();
  await editor.getByRole("button", { name: "✓ Apply Crop" }).click();
  await editor.getByRole("button", { name: "✓ Apply Changes" }).click();
  await editor.waitFor({ state: "detached" });
  assert.equal(await previewSize("back.png"), "30x30");
  await form.getByRole("button", { name: "Upload 2" }).click();
  await form.getByText("2 queued").waitFor();
  await form.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText(/Repair saved\. Ticket:/).waitFor();
  const repairId = await eventually(
    () =>
      page.evaluate(
        () =>
          Object.entries(sessionStorage).find(([k]) =>
            k.startsWith("halvorine-open-intake-"),
          )?.[1] ?? null,
      ),
    (v) => !!v,
  );
  assert.ok(repairId, "the new intake is the session's open intake");

  await page.context().setOffline(false);
  const photos = await eventually(
    () =>
      ownerRest(
        `repair_photos?select=storage_path,filename,repair_id&repair_id=eq.${repairId}`,
      ),
    (rows) => rows.length === 2,
    60_000,
  );
  assert.equal(photos.length, 2, "both photos are linked to the saved repair");
  for (const p of photos)
    assert.ok(
      p.storage_path.startsWith(`${SHOP}/${repairId}/`),
      `${p.storage_path} lies under the shop and the repair`,
    );
  await page.context().close();
});

test("a photo taken with the camera, after the camera explanation, opens in the editor and is touched up before upload", async () => {
  // Chromium's stand-in camera answers the video request without a real device or a permission prompt.
  const { chromium } = createRequire(join(repoRoot, "web/package.json"))("playwright-core");
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, permissions: ["camera"] });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    await openRepairs(page);
    await page.getByRole("button", { name: "New Intake" }).click();
    const form = page.getByRole("dialog", { name: "New Repair Intake" });
    await form.getByRole("button", { name: "Take Photo" }).click();
    await page.getByRole("dialog", { name: "Camera Access" }).getByRole("button", { name: "Allow" }).click();
    const camera = page.getByRole("dialog", { name: "Camera" });
    await eventually(
      () => camera.locator("video").evaluate((v) => v.videoWidth),
      (w) => w > 0,
    );
    await camera.getByRole("button", { name: "Take Photo" }).click();
    const editor = page.getByRole("dialog", { name: "Edit Photo" });
    await editor.getByRole("button", { name: "✂ Remove BG" }).click();
    await editor.getByRole("button", { name: "↺ Left" }).click();
    await editor.getByRole("button", { name: "⟲ Undo" }).click();
    await shot(page, "camera-editor");
    await editor.getByRole("button", { name: "✓ Apply Changes" }).click();
    await editor.waitFor({ state: "detached" });
    const picked = form.locator(".photo-uploader-picked li");
    await picked.first().waitFor();
    assert.match(await picked.first().innerText(), /camera-\d+\.png/);
    assert.equal(await form.getByText("1/10").count(), 1);
  } finally {
    await browser.close();
  }
});
