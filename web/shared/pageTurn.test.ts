import { runStepsInSlices, yieldToPage } from "./pageTurn";

describe("the page's turn", () => {
  it("resumes every waiter once, in the order they asked, whoever asks while others wait", async () => {
    const order: string[] = [];
    const turn = (name: string) => yieldToPage().then(() => order.push(name));
    await Promise.all([turn("a"), turn("b"), turn("c").then(() => turn("d")), turn("e")]);
    expect(order).toEqual(["a", "b", "c", "e", "d"]);
  });

  it("lets many sliced runs at once each reach its end", async () => {
    function* count(n: number) {
      let i = 0;
      for (; i < n; i++) yield;
      return i;
    }
    // A slice of no time: every step waits for a turn.
    const runs = [300, 1, 120].map((n) => runStepsInSlices(count(n), () => true, 0));
    expect(await Promise.all(runs)).toEqual([300, 1, 120]);
  });
});
