import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { ZoomPanViewport } from "./ZoomPanViewport";

const screenWith = (coarse: boolean) =>
  vi.stubGlobal("matchMedia", (q: string) => ({ matches: coarse && q === "(pointer: coarse)" }) as MediaQueryList);

const page = (resetKey = "a") => (
  <ZoomPanViewport contentWidth={576} contentHeight={1200} resetKey={resetKey}>
    <p>page</p>
  </ZoomPanViewport>
);
const zoom = () => Number(document.querySelector(".print-preview-scroll")!.getAttribute("data-zoom"));
const shift = () => (screen.getByText("page").parentElement as HTMLElement).style.transform;

describe("the preview viewport on a touch screen", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("pinches to zoom, drags with one finger, zooms with any wheel, and starts again on a new page", () => {
    screenWith(true);
    const { rerender } = render(page());
    expect(screen.getByText("Pinch or scroll to zoom · drag to move")).toBeTruthy();
    const pad = screen.getByTestId("print-preview-touch");

    fireEvent.pointerDown(pad, { pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(pad, { pointerId: 1, clientX: 130, clientY: 90 });
    expect(shift()).toMatch(/^translate\(38px, -2px\)/);
    fireEvent.pointerDown(pad, { pointerId: 2, clientX: 230, clientY: 90 });
    fireEvent.pointerMove(pad, { pointerId: 2, clientX: 330, clientY: 90 });
    expect(zoom()).toBeCloseTo(2);
    fireEvent.pointerUp(pad, { pointerId: 2 });
    fireEvent.pointerUp(pad, { pointerId: 1 });

    fireEvent.wheel(document.querySelector(".print-preview-scroll")!, { deltaY: -100 });
    expect(zoom()).toBeCloseTo(2.2);
    rerender(page("b"));
    expect([zoom(), shift()]).toEqual([1, expect.stringMatching(/^translate\(8px, 8px\)/)]);
  });

  it("keeps a mouse's wheel for scrolling unless Ctrl is held", () => {
    screenWith(false);
    render(page());
    expect(screen.getByText("Scroll to view · Ctrl+scroll or +/- to zoom")).toBeTruthy();
    const box = document.querySelector(".print-preview-scroll")!;
    fireEvent.wheel(box, { deltaY: -100 });
    expect(zoom()).toBe(1);
    fireEvent.wheel(box, { deltaY: -100, ctrlKey: true });
    expect(zoom()).toBeCloseTo(1.1);
  });
});
