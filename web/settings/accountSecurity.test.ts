import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { changeAccountEmail, changeAccountPassword } from "./accountSecurity";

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
    expect(await run()).toEqual({ ok: false, message });
    expect(state.fake.requests).toEqual([]);
  });
});
