import { act, render } from "@testing-library/react";
import { useState } from "react";
import { BEFORE_LOCK_EVENT, PAGE_STATE_KEY, clearPageState, loadPageState, savePageState, usePersistedPageState } from "./pageState";

function Page({ seen }: { seen: (v: unknown) => void }) {
  const [tab, setTab] = useState("overview");
  usePersistedPageState(
    "stats",
    () => ({ tab }),
    (s: { tab: string }) => {
      seen(s);
      setTab(s.tab);
    },
  );
  return <button onClick={() => setTab("insights")}>{tab}</button>;
}

describe("page-state store", () => {
  beforeEach(() => clearPageState());

  it("writes only when the state changed", () => {
    savePageState("pos", { a: 1 });
    const first = sessionStorage.getItem(PAGE_STATE_KEY);
    vi.spyOn(Date, "now").mockReturnValue(Date.now() + 60_000);
    savePageState("pos", { a: 1 });
    expect(sessionStorage.getItem(PAGE_STATE_KEY)).toBe(first);
    savePageState("pos", { a: 2 });
    expect(loadPageState("pos")).toEqual({ a: 2 });
    vi.restoreAllMocks();
  });

  it("restores on mount and saves before a lock and on leaving", () => {
    const seen = vi.fn();
    const first = render(<Page seen={seen} />);
    expect(seen).not.toHaveBeenCalled();
    act(() => first.getByText("overview").click());
    act(() => void window.dispatchEvent(new Event(BEFORE_LOCK_EVENT)));
    expect(loadPageState("stats")).toEqual({ tab: "insights" });
    first.unmount();
    const second = render(<Page seen={seen} />);
    expect(seen).toHaveBeenCalledWith({ tab: "insights" });
    expect(second.getByText("insights")).toBeInTheDocument();
  });
});
