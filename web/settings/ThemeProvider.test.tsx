import { act, render } from "@testing-library/react";
import { THEME_KEY, ThemeProvider, useTheme } from "./ThemeProvider";
import { PAGE_BACKGROUND, paintPageBackground } from "./themePage";

describe("theme toggle", () => {
  it("repaints the page background that the start-up script set, with the text colour's class", () => {
    localStorage.setItem(THEME_KEY, "light");
    paintPageBackground("light"); // as the start-up script leaves the page
    let toggle = () => undefined as void;
    function Probe() {
      toggle = useTheme().toggleTheme;
      return null;
    }
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    const painted = () => [document.documentElement.style.background, document.body.style.background];
    const light = [PAGE_BACKGROUND.light, PAGE_BACKGROUND.light];
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    expect(painted().map(rgbHex)).toEqual(light);

    act(() => toggle());
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    expect(painted().map(rgbHex)).toEqual([PAGE_BACKGROUND.dark, PAGE_BACKGROUND.dark]);
    expect(localStorage.getItem(THEME_KEY)).toBe("dark");

    act(() => toggle());
    expect(painted().map(rgbHex)).toEqual(light);
  });
});

/** jsdom reads colours back as rgb(); the theme names them in hex. */
function rgbHex(css: string): string {
  const m = css.match(/rgb\((\d+), (\d+), (\d+)\)/);
  if (!m) return css;
  return `#${m
    .slice(1)
    .map((n) => Number(n).toString(16).padStart(2, "0"))
    .join("")}`;
}
