import { beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { LabelPreview } from "./LabelPreview";

const stored = () => JSON.parse(localStorage.getItem("halvorine-pos-niimbot-settings") ?? "null");

describe("the label layout preview", () => {
  beforeEach(() => localStorage.clear());

  it("shrinks and grows the content in steps of 10 %, moves each part from the top, and keeps every change", () => {
    render(<LabelPreview widthMm={50} heightMm={30} />);
    expect(screen.getByText("Label Preview")).toBeTruthy();
    expect(screen.getByTestId("niimbot-label-size").textContent).toBe("50×30mm @ 203 DPI");
    fireEvent.click(screen.getByText("Shrink content"));
    fireEvent.click(screen.getByText("Shrink content"));
    expect(screen.getByTestId("niimbot-label-size").textContent).toBe("50×30mm @ 203 DPI · Content scaled to 80%");
    fireEvent.click(screen.getByText("Grow content"));
    fireEvent.change(screen.getByLabelText(/^Barcode/), { target: { value: "40" } });
    expect(stored()).toEqual({ contentScale: 0.9, offsets: { nameY: 8, barcodeY: 40, priceY: 72, skuY: 72 } });
    expect(screen.getByText("Position (% from top)")).toBeTruthy();
    expect(["Name", "Price", "SKU"].map((l) => (screen.getByLabelText(new RegExp(`^${l}`)) as HTMLInputElement).value)).toEqual([
      "8",
      "72",
      "72",
    ]);
  });
});
