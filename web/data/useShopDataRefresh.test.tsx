import { renderHook } from "@testing-library/react";
import { notifyLocalDataChanged, SHOP_DATA_REFRESHED_EVENT } from "./db";
import { useShopDataRefresh } from "./useShopDataRefresh";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("useShopDataRefresh", () => {
  it("coalesces this shop's transaction changes into one silent refresh", () => {
    const refresh = vi.fn();
    renderHook(() => useShopDataRefresh("s1", refresh));
    notifyLocalDataChanged("repairs", "s1");
    notifyLocalDataChanged("transactions", "s2");
    vi.advanceTimersByTime(1000);
    expect(refresh).not.toHaveBeenCalled();
    for (let i = 0; i < 3; i++) {
      notifyLocalDataChanged("transactions", "s1");
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(299);
    expect(refresh).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(refresh).toHaveBeenCalledWith(true);
  });

  it("takes shop refreshes for this shop or no shop, with their silent flag", () => {
    const refresh = vi.fn();
    const { unmount } = renderHook(() => useShopDataRefresh("s1", refresh));
    const fire = (detail: object) => window.dispatchEvent(new CustomEvent(SHOP_DATA_REFRESHED_EVENT, { detail }));
    fire({ shopId: "s2", silent: false });
    vi.advanceTimersByTime(200);
    expect(refresh).not.toHaveBeenCalled();
    fire({ shopId: "s1", silent: false });
    vi.advanceTimersByTime(120);
    expect(refresh).toHaveBeenLastCalledWith(false);
    fire({});
    vi.advanceTimersByTime(120);
    expect(refresh).toHaveBeenLastCalledWith(true);
    unmount();
    fire({});
    vi.advanceTimersByTime(200);
    expect(refresh).toHaveBeenCalledTimes(2);
  });
});
