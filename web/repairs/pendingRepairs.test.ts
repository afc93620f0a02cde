import { countInterval, offlineBannerTitle, retryMessage } from "./pendingRepairs";

describe("repairs waiting to sync", () => {
  it.each([
    [{ waiting: 0, firstError: "x", pushed: false }, "All repairs are now synced to the cloud."],
    [{ waiting: 2, firstError: "JWT expired", pushed: false }, "2 repair(s) still waiting to sync. JWT expired"],
    [{ waiting: 1, firstError: null, pushed: true }, "1 repair(s) still waiting to sync."],
    [{ waiting: 1, firstError: null, pushed: false }, "1 repair(s) still waiting to sync. Check you are signed in and online."],
  ])("%o → %s", (outcome, text) => {
    expect(retryMessage(outcome)).toBe(text);
  });

  it("counts often only while repairs wait online, and names one or many", () => {
    expect([countInterval(2, true), countInterval(2, false), countInterval(0, true)]).toEqual([8000, 30000, 30000]);
    expect([offlineBannerTitle(1), offlineBannerTitle(3)]).toEqual([
      "Offline — 1 repair waiting to sync",
      "Offline — 3 repairs waiting to sync",
    ]);
  });
});
