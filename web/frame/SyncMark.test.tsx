import { fireEvent, render, screen } from "@testing-library/react";
import type { SyncStatus } from "../data/useSyncStatus";
import { SyncMark, syncMarkText } from "./SyncMark";

const status = vi.hoisted(() => ({ current: { online: true, waiting: 0, lastError: null } as SyncStatus }));
vi.mock("../data/useSyncStatus", () => ({ useSyncStatus: () => status.current }));

describe("sync mark", () => {
  it.each([
    [true, 0, "Online"],
    [false, 0, "Offline"],
    [true, 1, "Online · 1 change waiting"],
    [false, 12, "Offline · 12 changes waiting"],
  ])("online %s with %i waiting reads %s", (online, waiting, text) => {
    expect(syncMarkText({ online, waiting })).toBe(text);
  });

  it("shows the last push error on hover and on tap", () => {
    status.current = { online: false, waiting: 3, lastError: "JWT expired" };
    render(<SyncMark />);
    const mark = screen.getByTestId("sync-mark");
    expect(mark).toHaveTextContent("Offline · 3 changes waiting");
    expect(mark).toHaveClass("sync-mark-offline");
    expect(mark).toHaveAttribute(
      "title",
      "Offline: the back-end is not answering. Sales and changes are kept on this device and sent when it answers again.",
    );
    expect(screen.queryByTestId("sync-error")).toBeNull();
    fireEvent.click(mark);
    expect(screen.getByTestId("sync-error")).toHaveTextContent("JWT expired");
    fireEvent.click(mark);
    expect(screen.queryByTestId("sync-error")).toBeNull();
  });

  it.each([
    ["TypeError: Load failed", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["Failed to fetch", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["network_timeout", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["JWT expired", "JWT expired"],
  ])("tells a cashier what %j means", (error, shown) => {
    status.current = { online: true, waiting: 1, lastError: error };
    render(<SyncMark />);
    expect(screen.getByTestId("sync-mark")).toHaveAttribute("title", `Last sync error: ${shown}`);
    fireEvent.click(screen.getByTestId("sync-mark"));
    expect(screen.getByTestId("sync-error")).toHaveTextContent(shown);
  });
});
