import { fireEvent, render, screen } from "@testing-library/react";
import { windowRange, WindowedTable } from "./WindowedTable";

describe("which rows a windowed table draws", () => {
  it.each([
    // count, row height, scrolled, viewport → start, end, space above, space below
    [0, 40, 0, 400, 0, 0, 0, 0],
    [5, 40, 0, 400, 0, 5, 0, 0],
    [1000, 40, 0, 400, 0, 21, 0, 979 * 40],
    [1000, 40, 4000, 400, 90, 121, 90 * 40, 879 * 40],
    // Scrolled past the end (the list shrank under the box): the last rows, nothing below.
    [30, 40, 99_999, 400, 9, 30, 9 * 40, 0],
    // A row height of 0 (not laid out yet) is taken as 1 px rather than dividing by nothing.
    [100, 0, 0, 10, 0, 21, 0, 79],
  ])("%i rows of %i px scrolled to %i in %i px: rows %i to %i", (count, height, top, viewport, start, end, padTop, padBottom) => {
    expect(windowRange(count, height, top, viewport)).toEqual({ start, end, padTop, padBottom });
  });
});

describe("a windowed table", () => {
  const rows = Array.from({ length: 5000 }, (_, i) => `Row ${i}`);
  const table = (resetKey: string) => (
    <WindowedTable
      rows={rows}
      renderRow={(r) => (
        <tr key={r}>
          <td>{r}</td>
        </tr>
      )}
      head={
        <tr>
          <th>Name</th>
        </tr>
      }
      rowHeight={40}
      resetKey={resetKey}
      columns={1}
      query={resetKey}
      emptyText="Nothing here."
    />
  );
  const drawn = () => screen.getAllByRole("cell").map((c) => c.textContent);

  it("draws one screen of 5,000 rows, follows the scroll, keeps the full height, and goes back to the top for a new search", () => {
    const { container, rerender } = render(table("a"));
    expect(drawn()[0]).toBe("Row 0");
    expect(drawn().length).toBeLessThan(60);
    const box = container.querySelector(".windowed-table")!;
    const spacers = () => [...container.querySelectorAll<HTMLElement>(".windowed-spacer")].map((s) => parseFloat(s.style.height));
    // Drawn rows and the space of the others add up to every row's height.
    expect(spacers().reduce((a, b) => a + b, 0) + drawn().length * 40).toBe(5000 * 40);

    box.scrollTop = 100_000;
    fireEvent.scroll(box);
    expect(drawn()).toContain("Row 2500");
    expect(drawn()).not.toContain("Row 0");
    expect(screen.getByRole("table")).toHaveAttribute("aria-rowcount", "5001");

    rerender(table("b"));
    expect(drawn()[0]).toBe("Row 0");
    expect(screen.getByRole("table")).toHaveAttribute("data-query", "b");
  });
});
