import { act, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { INTAKE_HANDOFF_KEY } from "./afterSale";
import type { CompletedSale } from "../sale/sale";
import { AfterSaleLockBanner, useAfterSale } from "./useAfterSale";

const lock = vi.hoisted(() => ({ scheduleLock: vi.fn(), cancelScheduledLock: vi.fn(), applies: true }));
vi.mock("../locks/ScreenLockProvider", () => ({ useScreenLock: () => lock }));

let path = "";
function Where() {
  path = useLocation().pathname;
  return null;
}
const wrapper = ({ children }: { children: ReactNode }) => (
  <MemoryRouter initialEntries={["/pos"]}>
    <Routes>
      <Route path="*" element={<Where />} />
    </Routes>
    {children}
  </MemoryRouter>
);
const sale = { receiptNumber: "RCP-1" } as CompletedSale;

describe("after a sale at the till", () => {
  const disarm = vi.fn();
  beforeEach(() => {
    vi.useFakeTimers();
    lock.scheduleLock.mockReset().mockReturnValue(disarm);
    lock.cancelScheduledLock.mockReset();
    disarm.mockReset();
    lock.applies = true;
  });
  afterEach(() => {
    vi.useRealTimers();
    sessionStorage.clear();
  });

  function mount(prompts: ((s: CompletedSale) => Promise<void>)[] = []) {
    const reset = vi.fn();
    const hook = renderHook(({ open }) => useAfterSale({ reset, prompts, dialogOpen: open }), { wrapper, initialProps: { open: false } });
    return { reset, hook };
  }

  it("resets, asks its prompts in turn, then counts down to the lock with the shop's default ten seconds", async () => {
    const asked: string[] = [];
    const { reset, hook } = mount([async () => void asked.push("first"), async () => void asked.push("second")]);
    await act(async () => hook.result.current.finish(sale));
    expect(reset).toHaveBeenCalledTimes(1);
    expect(asked).toEqual(["first", "second"]);
    expect(lock.scheduleLock).toHaveBeenCalledWith(10_000);
    expect(hook.result.current.lockIn).toBe(10);
    act(() => void vi.advanceTimersByTime(3000));
    expect(hook.result.current.lockIn).toBe(7);
    // A dialog opened meanwhile calls the lock off.
    hook.rerender({ open: true });
    expect(disarm).toHaveBeenCalled();
    expect(hook.result.current.lockIn).toBeNull();
  });

  it("goes back to the repair intake that sent the payment instead of locking", async () => {
    sessionStorage.setItem(INTAKE_HANDOFF_KEY, JSON.stringify({ repairId: "r-1", intent: "intake" }));
    const { hook } = mount();
    await act(async () => hook.result.current.finish(sale));
    expect(JSON.parse(sessionStorage.getItem(INTAKE_HANDOFF_KEY)!)).toMatchObject({ repairId: "r-1", paymentDone: true });
    expect(path).toBe("/repairs");
    expect(lock.scheduleLock).not.toHaveBeenCalled();
    expect(lock.cancelScheduledLock).toHaveBeenCalled();
  });

  it("shows no countdown where the staff lock does not apply", async () => {
    lock.applies = false;
    const { hook } = mount();
    await act(async () => hook.result.current.finish(sale));
    expect(lock.scheduleLock).not.toHaveBeenCalled();
    expect(hook.result.current.lockIn).toBeNull();
  });

  it("words the banner for one second and for several", () => {
    const { rerender } = render(<AfterSaleLockBanner seconds={2} onStay={() => undefined} />);
    expect(screen.getByTestId("till-lock-banner").textContent).toBe("Screen will lock in 2 secondsStay logged in");
    rerender(<AfterSaleLockBanner seconds={1} onStay={() => undefined} />);
    expect(screen.getByText("Screen will lock in 1 second")).toBeTruthy();
  });
});
