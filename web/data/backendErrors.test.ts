import { NO_ANSWER_MESSAGE, NO_ANSWER_READ_MESSAGE, shownBackendError } from "./backendErrors";

describe("a failed request as staff are shown it", () => {
  it.each([
    ["no connection (Chromium)", "TypeError: Failed to fetch", NO_ANSWER_MESSAGE],
    ["no connection (WebKit)", "TypeError: Load failed", NO_ANSWER_MESSAGE],
    ["no connection (Firefox)", "TypeError: NetworkError when attempting to fetch resource.", NO_ANSWER_MESSAGE],
    ["no answer in time", "network_timeout", NO_ANSWER_MESSAGE],
    ["no answer, as the push says it", "Network error", NO_ANSWER_MESSAGE],
    [
      "the back-end's refusal",
      'duplicate key value violates unique constraint "promo_codes_code_key"',
      'duplicate key value violates unique constraint "promo_codes_code_key"',
    ],
    ["a refusal whose words mention the network", "Network access denied for this shop", "Network access denied for this shop"],
  ])("%s", (_name, message, shown) => {
    expect(shownBackendError({ message })).toBe(shown);
  });
});

describe("what a call threw, as shown", () => {
  it.each([
    ["a thrown error of no answer", new TypeError("Failed to fetch"), undefined, NO_ANSWER_MESSAGE],
    ["a read's own words for no answer", "TypeError: Load failed", NO_ANSWER_READ_MESSAGE, NO_ANSWER_READ_MESSAGE],
    ["a thrown refusal", new Error("Current password is incorrect."), undefined, "Current password is incorrect."],
    ["nothing to read", null, undefined, "Unknown error"],
  ])("%s", (_name, thrown, noAnswer, shown) => {
    expect(shownBackendError(thrown, undefined, noAnswer)).toBe(shown);
  });
});
