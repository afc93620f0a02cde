// The template editors' keys of Settings → Documents saved through the page's save and read back
// from the local back-end, as the editors themselves write them.
import "fake-indexeddb/auto";
import { backendFixture, signIn } from "../data/testing/backendSession";
import { settingsFormFromRow } from "./settingsForm";
import { saveShopSettings } from "./settingsSave";
import { fetchShopSettingsRow } from "./shopSettingsRead";
import {
  addCustomLine,
  addLineSection,
  moveSection,
  receiptEditorSections,
  templateSetting,
  ticketEditorSections,
  updateSection,
} from "./templateEditing";

const fixture = backendFixture();
const shopId = fixture.owner.shopId;

beforeAll(async () => {
  await signIn(fixture.owner);
});
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

async function reload(): Promise<Record<string, unknown>> {
  const row = await fetchShopSettingsRow(shopId);
  if (!row.ok) throw new Error(row.error);
  return row.value ?? {};
}

it("keeps the receipt and ticket templates, fonts, paddings, promo defaults and custom lines through a save and reload", async () => {
  const receipt = addLineSection(moveSection(receiptEditorSections(null), "sec-title", "sec-logo"), "separator", "sec-separator-1-abcd");
  const ticket = updateSection(ticketEditorSections(null), "sec-device_imei", { rowSlot: "right", bold: true });
  const values = {
    receipt_template: templateSetting(receipt),
    repair_ticket_template: templateSetting(ticket),
    receipt_custom_lines: addCustomLine([]).map((l) => ({ ...l, content: "Wi-Fi: {{shop_name}}-guest" })),
    repair_ticket_custom_lines: addCustomLine([]),
    receipt_font_family: "'Verdana', sans-serif",
    receipt_font_size_body: 13,
    repair_ticket_font_size_header: 20,
    receipt_padding_left: 9,
    receipt_promo_default_message: "Come back soon",
    receipt_promo_default_position: "after_footer",
    repair_ticket_items_qty_position: "right",
    repair_ticket_items_show_headers: true,
    repair_ticket_terms: "Unclaimed devices are recycled after 90 days.",
  };
  const form = { ...settingsFormFromRow(await reload()), ...values };
  const outcome = await saveShopSettings({ shopId, form, smtpPortText: "587", typed: {}, smtpPassSet: false });
  expect(outcome.message).toMatch(/^Shop settings saved\./);
  const back = settingsFormFromRow(await reload());
  expect(Object.fromEntries(Object.keys(values).map((k) => [k, back[k]]))).toEqual(values);
  expect(receiptEditorSections(back.receipt_template)[0].type).toBe("title");
  expect(ticketEditorSections(back.repair_ticket_template).find((s) => s.id === "sec-device_imei")).toMatchObject({
    rowSlot: "right",
    rowId: 1,
  });
});
