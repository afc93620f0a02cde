import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppUpdateBanner } from "./AppUpdateBanner";
import { AppUpdatesPanel } from "./AppUpdatesPanel";
import { serveManifest, settle } from "./testSupport";
import { WEB_SERVICE_URL } from "./webService";

// The released build talks to the web service over https; pin it so the download rules are tested as shipped.
vi.mock("../../data/config", async (original) => ({
  ...(await original<typeof import("../../data/config")>()),
  WEB_SERVICE_URL: "https://halvorinepos.co",
}));

const CHANGES = ["One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"];

function bridgeAnswering(check: () => Promise<unknown>) {
  window.__HALVORINE__ = {
    invoke: vi.fn(async (cmd: string) => {
      if (cmd === "plugin:app|version") return "3.11.423";
      if (cmd === "plugin:updater|check") return check();
      return null;
    }),
    event: { listen: async () => () => {}, emit: async () => {} },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
  serveManifest({ "/updates.json": { body: {} } });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__HALVORINE__;
});

describe("AppUpdateBanner", () => {
  it("offers the update with its changes and goes away when dismissed", async () => {
    bridgeAnswering(async () => ({ version: "3.12.0", date: null, body: CHANGES.join("\n") }));
    render(<AppUpdateBanner />);
    await settle();
    expect(screen.getByText("A new version is ready to install")).toBeInTheDocument();
    expect(screen.getByText("v3.12.0")).toBeInTheDocument();
    expect(screen.getByText("App will restart automatically")).toBeInTheDocument();
    expect(screen.queryByText("What's new:")).toBeNull();

    fireEvent.click(screen.getByText("Changelog"));
    expect(screen.getByText("What's new:")).toBeInTheDocument();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual(CHANGES.slice(0, 6));
    expect(screen.getByText("+ 2 more changes")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Less"));
    expect(screen.queryByText("What's new:")).toBeNull();

    fireEvent.click(screen.getByTitle("Dismiss"));
    expect(screen.queryByTestId("app-update-banner")).toBeNull();
  });

  it("renders nothing outside the desktop shell", async () => {
    render(<AppUpdateBanner />);
    await settle();
    expect(screen.queryByTestId("app-update-banner")).toBeNull();
  });
});

describe("AppUpdatesPanel", () => {
  it("invites a check when nothing is known yet", async () => {
    bridgeAnswering(async () => null);
    render(<AppUpdatesPanel />);
    await settle();
    expect(screen.getByText("App Updates")).toBeInTheDocument();
    expect(screen.getByText("v3.11.423")).toBeInTheDocument();
    expect(screen.getByText("Click Check for updates to look for a new version.")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Check for updates"));
    await settle();
    expect(screen.getByText("You are on the latest version.")).toBeInTheDocument();
  });

  it.each([
    [`${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v3.12.0-Windows-x64-setup.exe`, true],
    ["https://elsewhere.example/Halvo-POS-v3.12.0-Windows-x64-setup.exe", false],
  ])("links the installer %s only when it is on the web service: %s", async (url, linked) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    bridgeAnswering(async () => Promise.reject("error sending request"));
    serveManifest({
      "/updates.json": { body: { version: "3.12.0", changelog: CHANGES, platforms: { linux: { version: "3.12.0", url } } } },
    });
    render(<AppUpdatesPanel />);
    await settle();
    expect(screen.getByText("v3.12.0 is available (download installer)")).toBeInTheDocument();
    expect(screen.getAllByText(/^• /).map((el) => el.textContent)).toEqual(CHANGES.slice(0, 4).map((c) => `• ${c}`));
    expect(screen.getByText("Download update")).toBeInTheDocument();
    const link = screen.queryByText("Open installer manually");
    expect(link?.getAttribute("href") ?? null).toBe(linked ? url : null);
  });
});
