// How the transaction dialog words a moment and a payment.
import { paymentMethodLabel } from "../settings/formatting";
import type { StoredTransaction } from "./transactionLoading";

export function whenText(iso: unknown): string {
  const t = Date.parse(String(iso ?? ""));
  return Number.isFinite(t) ? new Date(t).toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" }) : "";
}

export function paymentText(tx: StoredTransaction, money: (n: number) => string): string {
  if (tx.payment_method !== "mixed") return paymentMethodLabel(tx.payment_method);
  const details = (tx.payment_details ?? {}) as {
    splits?: { method: string; amount: number }[];
    cash_amount?: number;
    card_amount?: number;
  };
  const splits = Array.isArray(details.splits) ? details.splits.filter((s) => Number(s.amount) > 0) : [];
  if (splits.length) return splits.map((s) => `${paymentMethodLabel(s.method)} ${money(Number(s.amount))}`).join(" + ");
  const parts = [
    Number(details.cash_amount) > 0 ? `Cash ${money(Number(details.cash_amount))}` : "",
    Number(details.card_amount) > 0 ? `Card ${money(Number(details.card_amount))}` : "",
  ].filter(Boolean);
  return parts.length ? parts.join(" + ") : "Split";
}
