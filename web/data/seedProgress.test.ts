import { afterEach, describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { noteSeedEnd, noteSeedRows, noteSeedStart, noteSeedStoreDone, onceArrived, useOnceArrived } from "./seedProgress";

const SHOP = "shop-a";

describe("a re-read put off while its rows arrive", () => {
  afterEach(() => {
    noteSeedEnd(SHOP);
    noteSeedEnd("shop-b");
  });

  it("runs at once when nothing it reads is arriving (another shop's load, or stores already down)", () => {
    let runs = 0;
    noteSeedStart("shop-b", ["repairs", "transactions"]);
    const gate = onceArrived(SHOP, ["repairs", "transactions"], () => runs++);
    gate.request();
    noteSeedEnd("shop-b");
    noteSeedStart(SHOP, ["repairs", "inventory"]);
    noteSeedStoreDone(SHOP, "repairs");
    gate.request();
    expect(runs).toBe(2);
  });

  it("runs once after every store it reads is down, however often it was asked meanwhile", () => {
    let runs = 0;
    noteSeedStart(SHOP, ["repairs", "inventory", "transactions", "staff"]);
    const gate = onceArrived(SHOP, ["repairs", "transactions"], () => runs++);
    gate.request();
    noteSeedRows(SHOP, "repairs", 1000, 3000);
    gate.request();
    noteSeedStoreDone(SHOP, "repairs");
    noteSeedStoreDone(SHOP, "inventory");
    gate.request();
    expect(runs).toBe(0);
    noteSeedStoreDone(SHOP, "transactions");
    expect(runs).toBe(1);
    // Nothing owed any more: the rest of the load moves on without it.
    noteSeedStoreDone(SHOP, "staff");
    noteSeedEnd(SHOP);
    expect(runs).toBe(1);
  });

  it.each([
    ["stopped (the page left)", true, 0],
    ["the load ending early", false, 1],
  ])("%s", (_, stop, expected) => {
    let runs = 0;
    noteSeedStart(SHOP, ["repairs"]);
    const gate = onceArrived(SHOP, ["repairs"], () => runs++);
    gate.request();
    if (stop) gate.stop();
    noteSeedEnd(SHOP);
    expect(runs).toBe(expected);
  });
});

describe("the same for a component", () => {
  afterEach(() => noteSeedEnd(SHOP));

  it("keeps one request function, runs the newest callback once the rows are down, and drops what is owed on leaving", () => {
    const heard: string[] = [];
    noteSeedStart(SHOP, ["transactions"]);
    const { result, rerender, unmount } = renderHook(({ tag }) => useOnceArrived(SHOP, ["transactions"], () => heard.push(tag)), {
      initialProps: { tag: "first" },
    });
    const request = result.current;
    act(() => request());
    rerender({ tag: "second" });
    expect(result.current).toBe(request);
    act(() => noteSeedStoreDone(SHOP, "transactions"));
    expect(heard).toEqual(["second"]);
    act(() => request());
    expect(heard).toEqual(["second", "second"]);
    noteSeedStart(SHOP, ["transactions"]);
    act(() => request());
    unmount();
    noteSeedEnd(SHOP);
    expect(heard).toEqual(["second", "second"]);
  });
});
