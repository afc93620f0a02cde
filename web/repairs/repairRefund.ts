// Refunding a repair's payment: which of its receipts still have something to
// give back, and how each is described when staff choose one.
import { formatShortDateTime, paymentMethodLabel } from "../settings/formatting";
import { NOTHING } from "../shared/money";
import { lineFullAmount, netRemaining } from "../sale/refunds";
import type { TransactionLine } from "../data/storage";
import type { TransactionRow } from "../sale/transactionRecord";
import { repairIdOfLine, transactionAmountForRepair } from "../sale/repairLines";

export interface RefundableReceipt<T extends TransactionRow> {
  sale: T;
  refunds: T[];
  /** "{x} left" when partly refunded, else the amount for this repair. */
  amount: string;
  when: string;
  method: string;
  kind: "Repair payment" | "Sale";
  /** Up to four lines as "Kind: name (amount)", then " · +{n} more"; or that the receipt has no lines. */
  lines: string;
}

export function lineKind(line: TransactionLine): "Deposit" | "Repair" | "Accessories" {
  if (String(line.id ?? "").startsWith("deposit-") || /^deposit\b/i.test(String(line.name ?? "").trim())) return "Deposit";
  return repairIdOfLine({ ...line, id: line.id === undefined ? undefined : String(line.id) }) ? "Repair" : "Accessories";
}

function describeLines(sale: TransactionRow, money: (n: number) => string): string {
  const lines = Array.isArray(sale.items) ? sale.items : [];
  if (!lines.length) return "No line detail on this receipt";
  const shown = lines.slice(0, 4).map((l) => `${lineKind(l)}: ${String(l.name ?? "")} (${money(lineFullAmount(l))})`);
  return shown.join(" · ") + (lines.length > 4 ? ` · +${lines.length - 4} more` : "");
}

/**
 * The repair's receipts that may still be refunded, newest first: not refunds
 * themselves, with an amount for this repair, and with something left after
 * their earlier refunds (`refundsOf` gives those of a receipt).
 */
export function refundableReceipts<T extends TransactionRow>(
  repairId: string,
  linked: readonly T[],
  refundsOf: (sale: T) => T[],
  money: (n: number) => string,
): RefundableReceipt<T>[] {
  return linked
    .filter((t) => t.type !== "refund" && transactionAmountForRepair(t, repairId) > NOTHING)
    .map((sale) => ({ sale, refunds: refundsOf(sale) }))
    .filter(({ sale, refunds }) => netRemaining(sale, refunds) > NOTHING)
    .sort((a, b) => String(b.sale.created_at ?? "").localeCompare(String(a.sale.created_at ?? "")))
    .map(({ sale, refunds }) => ({
      sale,
      refunds,
      amount: refunds.length ? `${money(netRemaining(sale, refunds))} left` : money(transactionAmountForRepair(sale, repairId)),
      when: formatShortDateTime(sale.created_at),
      method: paymentMethodLabel(String(sale.payment_method ?? "")),
      kind: sale.type === "repair_payment" ? "Repair payment" : "Sale",
      lines: describeLines(sale, money),
    }));
}
