import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { CheckoutPresetsSection } from "./PromoRulesSections";
import { SettingsPartsContext, type SettingsParts } from "./settingsParts";
import type { SettingsFormState } from "./useSettingsForm";

// The till's reading drops presets without a label or value; the editor must not drop a row being typed.
const parts: SettingsParts = {
  promo: {
    presets: (raw) => (Array.isArray(raw) ? raw.filter((p) => p.label && p.value > 0) : []),
    rules: () => [],
    firstBuiltInPreset: () => ({ id: "preset-built-in", label: "10% off next visit", type: "percent", value: 10, expiry_days: 30 }),
  },
};

let latest: Record<string, unknown> = {};
function Harness({ initial }: { initial: unknown[] }) {
  const [form, setForm] = useState<Record<string, unknown>>({ promo_checkout_presets: initial, currency_code: "GBP" });
  latest = form;
  const state = { form, setField: (k: string, v: unknown) => setForm((f) => ({ ...f, [k]: v })) } as SettingsFormState;
  return (
    <SettingsPartsContext.Provider value={parts}>
      <CheckoutPresetsSection state={state} />
    </SettingsPartsContext.Provider>
  );
}

describe("the checkout presets editor", () => {
  it("reads the stored list the till's way once, then keeps rows as typed, cleaning values", () => {
    render(
      <Harness
        initial={[
          { id: "a", label: "Keep", value: 5 },
          { id: "b", label: "", value: 0 },
        ]}
      />,
    );
    expect(screen.getAllByLabelText("Preset label").map((e) => (e as HTMLInputElement).value)).toEqual(["Keep"]);
    fireEvent.click(screen.getByRole("button", { name: "Add preset" }));
    const labels = screen.getAllByLabelText("Preset label");
    expect((labels[1] as HTMLInputElement).value).toBe("New preset");
    fireEvent.change(labels[1], { target: { value: "" } });
    fireEvent.change(screen.getAllByLabelText("Value")[1], { target: { value: "-4" } });
    fireEvent.change(screen.getAllByLabelText("Expires in (days)")[1], { target: { value: "" } });
    expect(screen.getAllByLabelText("Preset label")).toHaveLength(2);
    expect((latest.promo_checkout_presets as Record<string, unknown>[])[1]).toMatchObject({
      label: "",
      value: 0,
      expiry_days: 30,
      type: "percent",
    });
  });
});
