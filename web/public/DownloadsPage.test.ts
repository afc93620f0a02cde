import { installerLink } from "./DownloadsPage";

describe("download links", () => {
  it.each([
    [
      "an installer file",
      { url: "https://example.test/downloads/windows/Setup-1.2.exe" },
      "https://example.test/downloads/windows/Setup-1.2.exe",
    ],
    [
      "a store address first",
      { url: "https://example.test/a.apk", storeUrl: "https://store.example.test/app" },
      "https://store.example.test/app",
    ],
    ["a link back to the downloads page", { url: "https://example.test/downloads" }, null],
    ["no address", { url: null }, null],
    ["no entry", undefined, null],
  ])("%s", (_name, entry, link) => {
    expect(installerLink(entry)).toBe(link);
  });
});
