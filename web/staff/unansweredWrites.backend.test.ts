// What people are told when the back-end refuses every connection while the browser says it is online:
// never the client's own words, but what to do. These calls cannot wait on the device (their rows live
// only on the back-end, or the back-end must check them at once), so nothing is kept and the message says so.
import "fake-indexeddb/auto";
import { NO_ANSWER_MESSAGE, NO_ANSWER_READ_MESSAGE } from "../data/backendErrors";
import { backendFixture, signIn } from "../data/testing/backendSession";
import { changeAccountEmail, changeAccountPassword } from "../settings/accountSecurity";
import { confirmEnrolment, readTwoFactor, removeFactor, startEnrolment } from "../settings/twoFactor";
import type { Result } from "../shared/result";
import { correctPaymentMethod } from "../transactions/transactionCorrections";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { clearWeek, createLeaveEntries, deleteRequest, loadDiary, reviewRequest, saveEntitlement, saveWeek } from "./diaryData";

const fixture = backendFixture();
const shopId = fixture.owner.shopId;
const staff = { id: "00000000-0000-4000-8000-0000000000d1", working_days: [1, 2, 3, 4, 5] };
const RAW = /fetch|load failed|network ?error|network_timeout/i;

beforeAll(async () => {
  await signIn(fixture.owner);
});
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const shown = async (work: Promise<Result<unknown>>): Promise<string> => {
  const r = await work;
  return r.ok ? "done" : r.error;
};

describe("a back-end refusing connections while the browser is online", () => {
  it.each<[string, () => Promise<string>, string]>([
    ["the diary opened", () => shown(loadDiary(shopId, 2026, [staff], {})), NO_ANSWER_READ_MESSAGE],
    [
      "a holiday booked in the diary",
      () =>
        shown(
          createLeaveEntries(
            { shopId, staff, dates: ["2026-12-14"], type: "holiday", note: "", status: "pending", byStaffId: null },
            [],
            {},
            "No days",
            "Failed",
          ),
        ),
      NO_ANSWER_MESSAGE,
    ],
    ["a diary request approved", () => shown(reviewRequest(shopId, staff.id, "approved", "", null)), NO_ANSWER_MESSAGE],
    ["a diary entry removed", () => shown(deleteRequest(shopId, staff.id)), NO_ANSWER_MESSAGE],
    [
      "a week's plan saved",
      () => shown(saveWeek(shopId, staff.id, "2026-12-14", { working_days: [1, 2, 3], days_per_week: 3, rest_date: null }, [])),
      NO_ANSWER_MESSAGE,
    ],
    ["a week's plan cleared", () => shown(clearWeek(shopId, staff.id, "2026-12-14")), NO_ANSWER_MESSAGE],
    [
      "an entitlement adjusted",
      () => shown(saveEntitlement(shopId, staff, 2026, {}, undefined, { adjustment_days: 1 })),
      NO_ANSWER_MESSAGE,
    ],
    [
      "the account password changed",
      () => shown(changeAccountPassword(fixture.owner.password, "brand-new-1", "brand-new-1")),
      NO_ANSWER_MESSAGE,
    ],
    ["the login e-mail changed", () => shown(changeAccountEmail({ id: "u1", email: "me@shop.test" }, "new@shop.test")), NO_ANSWER_MESSAGE],
    ["two-factor sign-in read", () => readTwoFactor().then(String, (e: Error) => e.message), NO_ANSWER_READ_MESSAGE],
    ["two-factor enrolment started", () => startEnrolment().then((r) => r.error ?? "done"), NO_ANSWER_MESSAGE],
    ["two-factor code confirmed", () => shown(confirmEnrolment(staff.id, "123456")), NO_ANSWER_MESSAGE],
    [
      "a sale's payment method corrected",
      () =>
        correctPaymentMethod({ id: staff.id, shop_id: shopId, type: "sale", total_amount: 5 } as StoredTransaction, {
          payment_method: "card",
        }).then((r) => (r.success ? "done" : r.error)),
      NO_ANSWER_MESSAGE,
    ],
    ["two-factor sign-in removed", () => shown(removeFactor(staff.id, "removed", "failed")), NO_ANSWER_MESSAGE],
  ])("%s: says what to do, never the client's error", async (_case, work, message) => {
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    expect(navigator.onLine).toBe(true);
    const text = await work();
    expect(text).not.toMatch(RAW);
    expect(text).toBe(message);
  });
});
