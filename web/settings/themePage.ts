// The page colours of the two themes: the start-up script paints them before the first frame, and
// the theme provider paints them again on every change, so that the page behind the frame follows
// the theme as its text does.
export type Theme = "light" | "dark";
export const THEME_KEY = "halvorine-pos-theme";

export const PAGE_BACKGROUND: Record<Theme, string> = { dark: "#09090b", light: "#f4f4f5" };

export function paintPageBackground(theme: Theme): void {
  const colour = PAGE_BACKGROUND[theme];
  document.documentElement.style.background = colour;
  if (document.body) document.body.style.background = colour;
}
