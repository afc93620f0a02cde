import assert from "node:assert/strict";
import { test } from "node:test";
import { eventually, ownerRest, signIn, tillSession } from "./harness.mjs";

const till = tillSession();
const REPAIRS = "5e3d0000-0000-4000-8000-0000000000c1";

/** Holds the pointer on a tile without moving, as a finger would, until the tile's menu opens. */
async function longPress(page, testId) {
  const box = await page.getByTestId(testId).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.getByTestId("till-tile-menu").waitFor();
  await page.mouse.up();
}

const tileNames = (page) => page.locator('[data-testid="till-grid"] .till-tile-name').allInnerTexts();

test("a long press opens a tile's menu, Move Up reorders the folder for good, and Remove takes a tile off the till", async () => {
  const page = await till.newPage();
  await signIn(page, till.origin);
  await page.goto(`${till.origin}/pos`);
  await page.getByTestId("till").waitFor();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByTestId("till-sort").selectOption("custom");
  await page.getByTestId("till-tile-Repairs").click();
  await page.getByTestId("till-tile-Diagnostic Check").waitFor();
  assert.deepEqual(await tileNames(page), ["Battery Replacement", "Diagnostic Check", "Screen Replacement"]);

  await longPress(page, "till-tile-Screen Replacement");
  const menu = page.getByTestId("till-tile-menu");
  await menu.waitFor();
  assert.equal(await page.getByTestId("till-line").count(), 0, "the long press did not add the tile to the basket");
  await menu.locator('[data-action="move-up"]').click();
  await eventually(() => tileNames(page), (n) => n[1] === "Screen Replacement");
  assert.deepEqual(await tileNames(page), ["Battery Replacement", "Screen Replacement", "Diagnostic Check"]);

  const order = await eventually(
    () => ownerRest(`pos_services?select=name,sort_order&parent_id=eq.${REPAIRS}&order=sort_order`),
    (rows) => rows.map((r) => r.name).join() === "Battery Replacement,Screen Replacement,Diagnostic Check",
  );
  assert.deepEqual(order.map((r) => [r.name, r.sort_order]), [["Battery Replacement", 0], ["Screen Replacement", 1], ["Diagnostic Check", 2]]);

  await page.reload();
  await page.getByTestId("till").waitFor();
  await page.getByTestId("till-tile-Repairs").click();
  await page.getByTestId("till-tile-Diagnostic Check").waitFor();
  assert.deepEqual(await tileNames(page), ["Battery Replacement", "Screen Replacement", "Diagnostic Check"], "the order survives a reload");

  await page.getByTestId("till-tile-Diagnostic Check").click({ button: "right" });
  await menu.locator('[data-action="remove"]').click();
  await page.getByText('Remove "Diagnostic Check" from the till?').waitFor();
  await page.getByTestId("till-remove-confirm").click();
  await page.getByTestId("till-tile-Diagnostic Check").waitFor({ state: "detached" });
  assert.deepEqual(await tileNames(page), ["Battery Replacement", "Screen Replacement"]);
  const [removed] = await ownerRest(`pos_services?select=is_active&name=eq.Diagnostic%20Check`);
  assert.equal(removed.is_active, false, "the back-end knows the tile is off the till");
});
