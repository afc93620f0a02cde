import { fireEvent, render, screen } from "@testing-library/react";
import { SalesSummaryPrintDialog } from "./SalesSummaryPrintDialog";

describe("the sales summary's print dialog", () => {
  it("takes focus when it opens and closes on Escape, giving focus back", () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const onClose = vi.fn();
    const { unmount } = render(
      <SalesSummaryPrintDialog
        label="Today"
        count={3}
        receiptHtml={() => "<p>DAILY SUMMARY</p>"}
        documentHtml={() => "<p>DAILY SUMMARY</p>"}
        width="80mm"
        onClose={onClose}
        onThermal={async () => undefined}
        onDocument={() => undefined}
        onPdf={() => undefined}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "Print preview" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount();
    expect(opener).toHaveFocus();
    opener.remove();
  });
});
