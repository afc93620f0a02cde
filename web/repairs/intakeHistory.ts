// The "Repair History" panel of a repair being edited: when it was booked in,
// readied, updated and collected and by whom, its extras, and its payments.
import { formatCurrency, formatShortDateTime } from "../settings/formatting";
import { PAYMENT_METHODS, normalizePaymentMethod } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { NOTHING } from "../shared/money";
import { repositories } from "../data/storage";
import { dedupeTransactionsByReceipt, indexTransactionsByRepair, type RepairTransaction } from "../sale/repairLines";
import { readyTime, staffNameShown } from "./repairList";
import type { Repair, RepairExtra } from "./repairRecord";
import { shopExtras } from "./IntakeExtras";

export interface HistoryRow {
  label: string;
  text: string;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export type HistoryTransaction = RepairTransaction & { payment_method?: unknown };

export function repairHistoryRows(repair: Repair, txs: readonly HistoryTransaction[], settings: ShopSettings | null): HistoryRow[] {
  const format = settingValue(settings, "receipt_staff_name_format");
  const currency = String(settingValue(settings, "currency_code") || "GBP");
  const money = (n: number) => formatCurrency(n, currency);
  const by = (name: unknown) => ` by ${staffNameShown(name, format)}`;
  const status = str(repair.status);
  const rows: HistoryRow[] = [{ label: "Booked In", text: `${formatShortDateTime(repair.created_at)}${by(repair.staff_member)}` }];
  if (status === "ready" || status === "collected") {
    const readyBy = str(repair.ready_by_staff_name);
    const when = readyTime(repair);
    const who = readyBy || (status === "collected" ? str(repair.collected_by_staff_name) : "");
    rows.push({ label: "Completed / Ready", text: `${formatShortDateTime(when)}${by(who)}` });
  }
  rows.push({ label: "Last Updated", text: formatShortDateTime(repair.updated_at) });
  if (status === "collected")
    rows.push({ label: "Collected", text: `${formatShortDateTime(repair.collected_at)}${by(repair.collected_by_staff_name)}` });
  const extras = repair.extras && typeof repair.extras === "object" ? (repair.extras as Record<string, RepairExtra>) : {};
  if (Object.keys(extras).length) {
    const labels = new Map(shopExtras(settings).map((x) => [x.key, x.label]));
    const set = Object.entries(extras)
      .filter(([, e]) => e?.value === true)
      .map(([k]) => labels.get(k) ?? k);
    rows.push({ label: "Extras", text: set.join(", ") || "None" });
  }
  const payments = dedupeTransactionsByReceipt(txs);
  const paid = payments.reduce((s, t) => s + num(t.total_amount), 0);
  const quote = num(repair.quoted_price);
  const state =
    paid >= quote && quote > 0
      ? "Paid"
      : paid > NOTHING && paid < quote
        ? `Partial · ${money(paid)} / ${money(quote)}`
        : `Unpaid · ${money(quote)}`;
  const method = (t: HistoryTransaction) =>
    PAYMENT_METHODS.find((m) => m.value === normalizePaymentMethod(str(t.payment_method)))?.label ?? "Card";
  const list = payments.map((t) => `${method(t)} · ${money(num(t.total_amount))}`).join(" | ");
  rows.push({ label: "Payment", text: list ? `${state} ${list}` : state });
  return rows;
}

/** The shop's transactions on this device that pay towards the repair. */
export async function loadRepairTransactions(shopId: string, repairId: string): Promise<HistoryTransaction[]> {
  try {
    const txs = (await repositories.transactions.shopRows(shopId)) as HistoryTransaction[];
    return indexTransactionsByRepair(txs, [repairId]).get(repairId) ?? [];
  } catch {
    return [];
  }
}
