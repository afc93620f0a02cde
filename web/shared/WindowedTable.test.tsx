import { fireEvent, render, screen } from "@testing-library/react";
import { WindowedTable } from "./WindowedTable";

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

  it("measures its first drawn row and sizes the spacers by that height rather than the estimate", () => {
    const rect = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ height: 25 } as DOMRect);
    try {
      const { container } = render(table("a"));
      const spacers = [...container.querySelectorAll<HTMLElement>(".windowed-spacer")].map((s) => parseFloat(s.style.height));
      expect(spacers.reduce((a, b) => a + b, 0) + drawn().length * 25).toBe(5000 * 25);
    } finally {
      rect.mockRestore();
    }
  });
});
