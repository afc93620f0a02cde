import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { db } from "../data/testing/storage";
import { PromoReceiptDialog } from "./PromoReceiptDialog";
import { BUILT_IN_PROMO_PRESETS } from "./receiptPromo";

beforeEach(async () => {
  await Promise.all([db.promoCodes.clear(), db.syncQueue.clear()]);
});

describe("adding a promo to a receipt", () => {
  it("refuses a custom value of zero, then makes a one-use code with the shop's default message, queued for the back-end", async () => {
    const onCreated = vi.fn();
    render(
      <PromoReceiptDialog
        shopId="shop-a"
        currencyCode="GBP"
        presets={BUILT_IN_PROMO_PRESETS}
        defaultPosition="after_items"
        defaultMessage="See you soon"
        onCreated={onCreated}
        onClose={() => undefined}
      />,
    );
    fireEvent.click(screen.getByText("Custom promo…"));
    fireEvent.click(screen.getByText("£ off next visit"));
    fireEvent.click(screen.getByText("Create & continue"));
    expect(screen.getByText("Enter a discount value greater than zero.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Discount value"), { target: { value: "7,5" } });
    fireEvent.click(screen.getByText("Create & continue"));
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    expect(onCreated.mock.calls[0][0]).toMatchObject({
      type: "fixed",
      value: 7.5,
      min_order_amount: 0,
      max_uses: 1,
      uses_count: 0,
      receipt_message: "See you soon",
      receipt_layout_position: "after_items",
      barcode_format: "QR",
    });
    expect(await db.syncQueue.where("table").equals("promoCodes").count()).toBe(1);
  });
});
