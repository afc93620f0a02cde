import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { changeAccountEmail, changeAccountPassword, randomDirectorPassword } from "./accountSecurity";

const state = useFakeBackend();
const user = { id: "u1", email: "Me@Shop.test" };

describe("account checks made before any call", () => {
  it.each([
    ["the same address in other case", () => changeAccountEmail(user, " me@shop.test "), "New email is the same as current email."],
    ["an address without an at sign", () => changeAccountEmail(user, "me.shop.test"), "Please enter a valid email address."],
    ["no current password", () => changeAccountPassword("", "longer-pass", "longer-pass"), "Enter your current password."],
    ["a short new password", () => changeAccountPassword("old", "12345", "12345"), "Password must be at least 6 characters."],
    ["a mismatched confirmation", () => changeAccountPassword("old", "123456", "1234567"), "Passwords do not match."],
  ])("refuses %s", async (_name, run, message) => {
    expect(await run()).toEqual({ ok: false, error: message });
    expect(state.fake.requests).toEqual([]);
  });
});

describe("a reset director password", () => {
  it("draws only 0–9 and a–z, skipping bytes that would bias the draw", () => {
    // 252…255 lie past the last whole run of 36 and are skipped; the rest map by their remainder of 36
    // (0 → "0", 35 → "z", 251 → "z", 36 → "0", 71 → "z", 10 → "a", 200 → "k"), and the zeros after give "0".
    const bytes = [255, 0, 35, 252, 251, 36, 71, 10, 200, 253];
    const source = (into: Uint8Array) => {
      into.fill(0).set(bytes.slice(0, into.length));
      return into;
    };
    expect(randomDirectorPassword(source)).toBe("0zz0zak0");
    expect(randomDirectorPassword()).toMatch(/^[0-9a-z]{8}$/);
  });
});
