import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { DayField, parseDayText } from "./DayField";

describe("a day typed day first", () => {
  it.each([
    ["03/04/2026", "2026-04-03"],
    ["3/4/26", "2026-04-03"],
    ["31.12.2025", "2025-12-31"],
    ["", ""],
    ["31/02/2026", null],
    ["13/13/2026", null],
    ["2026-04-03", "2026-04-03"],
    ["2026-02-31", null],
    ["03/04", null],
  ])("%j → %j", (text, iso) => {
    expect(parseDayText(text)).toBe(iso);
  });

  it("shows its value day first and hands on each whole day typed", () => {
    const seen: string[] = [];
    function Host() {
      const [value, setValue] = useState("2026-04-03");
      return (
        <>
          <DayField
            label="From"
            value={value}
            onChange={(v) => {
              seen.push(v);
              setValue(v);
            }}
          />
          <button onClick={() => setValue("")}>Clear</button>
        </>
      );
    }
    render(<Host />);
    const field = screen.getByLabelText("From");
    expect(field).toHaveValue("03/04/2026");
    fireEvent.change(field, { target: { value: "05/04/20" } });
    fireEvent.change(field, { target: { value: "05/04/2026" } });
    expect(seen).toEqual(["2020-04-05", "2026-04-05"]);
    fireEvent.click(screen.getByText("Clear"));
    expect(field).toHaveValue("");
  });

  it("passes on no day outside its range", () => {
    const seen: string[] = [];
    render(<DayField label="Rest day" value="" min="2026-12-14" max="2026-12-20" onChange={(v) => seen.push(v)} />);
    const field = screen.getByLabelText("Rest day");
    fireEvent.change(field, { target: { value: "21/12/2026" } });
    expect(field).toHaveAttribute("aria-invalid", "true");
    fireEvent.change(field, { target: { value: "16/12/2026" } });
    expect(seen).toEqual(["2026-12-16"]);
  });
});
