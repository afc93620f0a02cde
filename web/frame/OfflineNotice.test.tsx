import { act, fireEvent, render, screen } from "@testing-library/react";
import { OfflineNotice, OFFLINE_DISMISSED_KEY } from "./OfflineNotice";

function setOnline(on: boolean) {
  Object.defineProperty(window.navigator, "onLine", { configurable: true, get: () => on });
  window.dispatchEvent(new Event(on ? "online" : "offline"));
}

describe("offline notice", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    sessionStorage.clear();
    Object.defineProperty(window.navigator, "onLine", { configurable: true, get: () => true });
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["back online within 3 s", false, 2_000, true, false],
    ["offline 3 s, own origin answers", true, 3_100, false, false],
    ["offline 3 s, probe fails", false, 3_100, false, true],
  ])("%s", async (_name, probeOk, waitMs, backOnline, shown) => {
    const probe = vi.fn(async () => probeOk);
    render(<OfflineNotice probe={probe} />);
    act(() => setOnline(false));
    if (backOnline) act(() => setOnline(true));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(waitMs + 1_000);
    });
    expect(screen.queryByTestId("offline-notice") !== null).toBe(shown);
  });

  it("stays away once dismissed in this session and comes back after going online", async () => {
    render(<OfflineNotice probe={async () => false} />);
    act(() => setOnline(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_100);
    });
    fireEvent.click(screen.getByTitle("Dismiss"));
    expect(sessionStorage.getItem(OFFLINE_DISMISSED_KEY)).toBe("1");
    act(() => setOnline(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_100);
    });
    expect(screen.queryByTestId("offline-notice")).toBeNull();
    act(() => setOnline(true));
    expect(sessionStorage.getItem(OFFLINE_DISMISSED_KEY)).toBeNull();
    act(() => setOnline(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_100);
    });
    expect(screen.getByText("You are offline")).toBeInTheDocument();
  });
});
