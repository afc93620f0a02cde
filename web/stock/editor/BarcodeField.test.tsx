import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import type { ScanFormat } from "../catalogue";
import { BarcodeField } from "./BarcodeField";
import { CAMERA_DENIED, CAMERA_EXPLANATION } from "./cameraScan";

function Field(props: { format: ScanFormat; onChange?: (code: string) => void }) {
  const [value, setValue] = useState("");
  return (
    <BarcodeField
      value={value}
      scanFormat={props.format}
      onChange={(code) => {
        setValue(code);
        props.onChange?.(code);
      }}
    />
  );
}

function scan(code: string) {
  act(() => {
    for (const key of [...code, "Enter"]) window.dispatchEvent(new KeyboardEvent("keydown", { key }));
  });
}

afterEach(() => vi.restoreAllMocks());

describe("BarcodeField", () => {
  it("takes wedge scans the shop's scan format allows", () => {
    const onChange = vi.fn();
    render(<Field format="barcode" onChange={onChange} />);
    scan("https://example.com/promo");
    scan("5012345678900");
    expect(onChange.mock.calls).toEqual([["5012345678900"]]);
    expect(screen.getByText("Scanned: 5012345678900")).toBeInTheDocument();
  });

  it("explains the camera, asks once, and falls back to typing when it is not allowed", async () => {
    const getUserMedia = vi.fn().mockRejectedValue(Object.assign(new Error("no"), { name: "NotAllowedError" }));
    Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getUserMedia } });
    render(<Field format="barcode" />);
    fireEvent.click(screen.getByRole("tab", { name: /Camera/ }));
    expect(screen.getByText(CAMERA_EXPLANATION)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Use the camera" }));
    await waitFor(() => expect(screen.getByText(CAMERA_DENIED)).toBeInTheDocument());
    expect(screen.getByLabelText("Barcode")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: /Camera/ }));
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(screen.getByText(CAMERA_DENIED)).toBeInTheDocument();
  });
});
