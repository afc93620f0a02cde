// The staff page as a shop uses it, in headless Chromium against a throw-away local back-end with
// the demo shop: a member books two days' holiday and sees them pending against the entitlement,
// and the leaderboard ranks the team from the shop's own sales.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  eventually,
  ownerRest,
  repoRoot,
  signIn,
  tillSession,
} from "../till/harness.mjs";

const session = tillSession();
const shots =
  process.env.STAFF_SHOTS_DIR || join(repoRoot, "tests/e2e/artifacts/staff");
mkdirSync(shots, { recursive: true });

/** A Tuesday and the Wednesday after it, at least a week ahead and in this year when it can be. */
function twoWorkingDays() {
  const d = new Date();
  d.setDate(d.getDate() + 7 + ((9 - d.getDay()) % 7));
  const iso = (x) =>
    `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, "0")}-${String(x.getDate()).padStart(2, "0")}`;
  const next = new Date(d);
  next.setDate(d.getDate() + 1);
  return [iso(d), iso(next)];
}

test("a member requests two days' holiday: one pending row of two days, shown against the entitlement", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await page.goto(`${session.origin}/staff?tab=diary&view=approvals`);
  const diary = page.getByTestId("staff-diary");
  await diary.waitFor();
  // A manager who is not a diary manager by default lands on the calendar, without the manager views.
  assert.equal(
    await diary.getByRole("button", { name: /^Approvals/ }).count(),
    0,
  );
  await diary.locator(".staff-grid").waitFor();
  const mine = page.getByTestId("my-holiday");
  await mine.getByText("Entitled").waitFor();
  await page.screenshot({
    path: join(shots, "diary-calendar.png"),
    fullPage: true,
  });

  const [from, to] = twoWorkingDays();
  await diary.getByRole("button", { name: "Request leave" }).click();
  const form = page.getByTestId("leave-form");
  await form.getByLabel("From").fill(from);
  await form.getByLabel("To").fill(to);
  await form.getByLabel("Note").fill("Family visit");
  await form.getByRole("button", { name: "Submit request" }).click();
  await page.getByText("Leave request submitted").waitFor();
  await diary.locator(".staff-grid").waitFor();

  const rows = await eventually(
    () => ownerRest(`staff_leave_requests?select=*&start_date=eq.${from}`),
    (r) => r.length > 0,
  );
  assert.equal(rows.length, 1);
  assert.equal(rows[0].status, "pending");
  assert.equal(Number(rows[0].day_count), 2);
  assert.equal(rows[0].staff_note, "Family visit");
  if (from.slice(0, 4) === String(new Date().getFullYear())) {
    await mine
      .locator(".staff-card", { hasText: "Pending" })
      .getByText("2", { exact: true })
      .waitFor();
  }
  await page.screenshot({
    path: join(shots, "diary-requested.png"),
    fullPage: true,
  });
});

test("the leaderboard ranks the demo staff and lists the roster", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await page.goto(`${session.origin}/staff`);
  const board = page.getByTestId("leaderboard");
  await board.waitFor().catch(async (e) => {
    await page.screenshot({
      path: join(shots, "leaderboard-failed.png"),
      fullPage: true,
    });
    throw e;
  });
  await page.getByRole("button", { name: "All", exact: true }).click();
  for (const name of ["Alex Morgan", "Sam Patel", "Jordan Reid"])
    await page.getByTestId("roster").getByText(name).waitFor();
  assert.equal(await board.locator("tbody tr").count(), 3);
  await page.getByText("Performance Leaderboard").waitFor();
  await page.screenshot({
    path: join(shots, "leaderboard.png"),
    fullPage: true,
  });
});
