// The till's refund mode: recent transactions, a receipt lookup, and the refund
// of the chosen sale's lines; the refund's receipt is offered as the till offers
// a sale's.
import { useCallback, useEffect, useRef, useState } from "react";
import { Link, useInRouterContext } from "react-router-dom";
import { isOnline } from "../data/storage";
import { getEnabledPaymentMethods, shouldOpenCashDrawer } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { Dialog } from "../shared/Dialog";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import {
  buildReceiptDataFromTransaction,
  enrichReceiptDataWithQrAndPromo,
  findByReceiptNumber,
  type TillReceiptSettings,
} from "../sale/receiptData";
import { findSaleByReceipt } from "../sale/saleLookup";
import { useScanWedge } from "./useScanWedge";
import { ManualRefundPanel } from "../transactions/ManualRefundPanel";
import { RefundPanel, type RefundDone, type RefundPanelFields } from "../transactions/RefundPanel";
import { sessionStore } from "../shared/webStorage";
import { cardRefundNotice, refundChoices } from "../transactions/refundSelection";
import { loadRefundsOfSale } from "../transactions/refundWrites";
import { printStoredReceipt } from "../transactions/storedReceiptPrint";
import { TransactionDialog } from "../transactions/TransactionDialog";
import { loadRecentTransactions, transactionTypeLabel, type StoredTransaction } from "../transactions/transactionLoading";

export interface TillRefundPanelProps {
  shopId: string;
  settings: ShopSettings | null;
  staff: { id: string; name: string } | null;
  vatRate: number;
  money: (n: number) => string;
  showToast: (text: string, tone?: "info" | "error", ms?: number) => void;
  onReceipt: (pending: PendingReceipt) => void;
  onClose: () => void;
  /** Starts an exchange of a sale viewed here. */
  onExchange?: (sale: StoredTransaction) => void;
}

/** The receipt choice of a refund just written: "Paid to customer" is what went back. */
export function refundReceiptChoice(
  done: RefundDone,
  sale: StoredTransaction | null,
  props: Pick<TillRefundPanelProps, "settings" | "shopId" | "money" | "staff">,
): PendingReceipt {
  const settings = (props.settings ?? {}) as TillReceiptSettings;
  const row = {
    ...done.refundTx,
    created_at: new Date().toISOString(),
    payment_method: done.paymentMethod,
    payment_details: done.paymentDetails,
    staff_name: props.staff?.name ?? done.refundTx.staff_name,
  };
  const drawer = shouldOpenCashDrawer(
    done.paymentMethod,
    settingValue(props.settings, "open_drawer_on_payment_methods"),
    done.paymentDetails as { cash_amount?: number } | null,
  );
  return {
    receiptData: buildReceiptDataFromTransaction(row, settings, {
      originalReceipt: sale?.receipt_number ?? undefined,
      refundDue: done.refundTotal,
      openCashDrawer: drawer,
    }),
    receiptNumber: done.receiptNumber,
    totalLabel: props.money(done.refundTotal),
    kind: "refund",
    defaultEmail: "",
    transactionIds: [],
    saleTotal: -done.refundTotal,
    drawer,
    shopId: props.shopId,
    persisted: Promise.resolve(),
    enrich: (data) => enrichReceiptDataWithQrAndPromo(data, settings),
    notice: cardRefundNotice(done.paymentMethod, done.paymentDetails, done.refundTotal, props.money) ?? undefined,
  };
}

/** The page every past sale is found on. */
const SALES_RECORDS_ROUTE = "/sales-records";

function SalesRecordsLink() {
  const routed = useInRouterContext();
  return routed ? <Link to={SALES_RECORDS_ROUTE}>Sales Records</Link> : <a href={SALES_RECORDS_ROUTE}>Sales Records</a>;
}

const DRAFT_KEY = "halvorine-pos-refund-draft";

type RefundDraft = Partial<RefundPanelFields> & { refundReceipt?: string; originalTx?: StoredTransaction | null };

function readDraft(): RefundDraft | null {
  try {
    const raw = sessionStore()?.getItem(DRAFT_KEY);
    const draft: unknown = raw ? JSON.parse(raw) : null;
    return draft && typeof draft === "object" ? (draft as RefundDraft) : null;
  } catch {
    return null;
  }
}

function writeDraft(draft: RefundDraft | null): void {
  try {
    if (draft) sessionStore()?.setItem(DRAFT_KEY, JSON.stringify(draft));
    else sessionStore()?.removeItem(DRAFT_KEY);
  } catch {
    // A draft is a convenience; a full storage only means it is not kept.
  }
}

export function TillRefundPanel(props: TillRefundPanelProps) {
  const { shopId, money, showToast } = props;
  const [recent, setRecent] = useState<StoredTransaction[] | null>(null);
  const [draft] = useState(readDraft);
  const [code, setCode] = useState(draft?.refundReceipt ?? "");
  const [looking, setLooking] = useState(false);
  const [message, setMessage] = useState("");
  const [choices, setChoices] = useState<StoredTransaction[]>([]);
  const [viewing, setViewing] = useState<StoredTransaction | null>(null);
  const [manual, setManual] = useState(false);
  const methods = getEnabledPaymentMethods(settingValue(props.settings, "pos_enabled_payment_methods"));
  const [refunding, setRefunding] = useState<{ sale: StoredTransaction; refunds: StoredTransaction[] } | null>(null);

  // What the refund and the detail dialog both need to know of the till.
  const context = {
    settings: props.settings,
    shopId,
    staffId: props.staff?.id,
    staffName: props.staff?.name,
    vatRate: props.vatRate,
    money,
  };

  const reload = useCallback(() => {
    setRecent(null);
    void loadRecentTransactions(shopId).then(setRecent, () => setRecent([]));
  }, [shopId]);
  useEffect(reload, [reload]);
  // The refund that was being keyed when the till was left or reloaded.
  useEffect(() => {
    if (draft?.originalTx && typeof draft.originalTx.id === "string") void start(draft.originalTx);
    // Once, on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const keepDraft = useCallback(
    (fields: RefundPanelFields) => {
      if (refunding) writeDraft({ ...fields, refundReceipt: code, originalTx: refunding.sale });
    },
    [refunding, code],
  );

  const start = async (sale: StoredTransaction) => {
    setChoices([]);
    if (sale.type === "refund") return setMessage("Cannot refund a refund.");
    const refunds = await loadRefundsOfSale(sale.id, shopId);
    if (refundChoices(sale, refunds).length === 0) return setMessage("All items on this receipt have already been refunded.");
    setMessage("");
    setRefunding({ sale, refunds });
  };
  const lookup = async (given?: string) => {
    const typed = (given ?? code).trim();
    if (!typed) return setMessage("Enter a receipt number first.");
    setLooking(true);
    setMessage(`Looking up ${typed}…`);
    let found = findByReceiptNumber(recent ?? [], typed);
    if (found.kind === "none") found = (await findSaleByReceipt(shopId, typed)) as typeof found;
    setLooking(false);
    if (found.kind === "none") return setMessage(`Receipt not found: ${typed}`);
    if (found.kind === "several") {
      setChoices(found.matches);
      return setMessage(`Receipt ${typed} matches ${found.matches.length} transactions. Choose the one to refund.`);
    }
    void start(found.match);
  };

  // Scans while the panel is open: a receipt fills the lookup and opens it; in a manual refund a product's barcode links it.
  const root = useRef<HTMLDivElement>(null);
  const [manualScan, setManualScan] = useState<{ code: string; at: number } | null>(null);
  const [manualPicking, setManualPicking] = useState(false);
  useScanWedge(root, !viewing && !refunding && !(manual && manualPicking), (scanned) => {
    if (manual) return setManualScan({ code: scanned, at: Date.now() });
    setCode(scanned);
    void lookup(scanned);
  });
  const done = (result: RefundDone) => {
    const sale = refunding?.sale ?? null;
    setRefunding(null);
    setManual(false);
    writeDraft(null);
    const card = cardRefundNotice(result.paymentMethod, result.paymentDetails, result.refundTotal, money);
    showToast(
      `Refund processed: ${result.receiptNumber} — choose receipt option below.${isOnline() ? "" : " (saved offline)"}${card ? ` ${card}` : ""}`,
      "info",
      card ? 10000 : undefined,
    );
    props.onReceipt(refundReceiptChoice(result, sale, props));
  };

  return (
    <Dialog title="Refund" onClose={props.onClose} testId="till-refund-panel">
      <div ref={root}>
        {refunding ? (
          <>
            <dl className="tx-summary" data-testid="till-refund-summary">
              <dt>Original Receipt</dt>
              <dd>{refunding.sale.receipt_number}</dd>
              <dt>Date</dt>
              <dd>
                {new Date(String(refunding.sale.created_at ?? "")).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}
              </dd>
              <dt>Original Total</dt>
              <dd>{money(Number(refunding.sale.total_amount) || 0)}</dd>
            </dl>
            <RefundPanel
              till
              sale={refunding.sale}
              refunds={refunding.refunds}
              {...context}
              methods={methods}
              confirmLabel={(total) => `Confirm Refund (${total})`}
              draft={draft?.originalTx?.id === refunding.sale.id ? draft : null}
              onFieldsChange={keepDraft}
              onCancel={() => {
                setRefunding(null);
                writeDraft(null);
              }}
              onDone={done}
            />
          </>
        ) : manual ? (
          <ManualRefundPanel
            {...context}
            methods={methods}
            scan={manualScan}
            onPickingChange={setManualPicking}
            onCancel={() => setManual(false)}
            onDone={done}
          />
        ) : (
          <>
            <button type="button" data-testid="till-manual-refund-open" onClick={() => setManual(true)}>
              Manual refund (no receipt)
            </button>
            <div className="till-refund-lookup">
              <input
                aria-label="Receipt number"
                placeholder="Enter receipt number or scan barcode..."
                value={code}
                onChange={(e) => setCode(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") void lookup();
                }}
              />
              <button type="button" data-testid="till-refund-lookup" disabled={looking} onClick={() => void lookup()}>
                {looking ? "Looking…" : "Lookup"}
              </button>
            </div>
            {message && <p role="status">{message}</p>}
            {choices.length > 0 && (
              <ul>
                {choices.map((c) => (
                  <li key={c.id}>
                    <button type="button" onClick={() => void start(c)}>
                      {c.receipt_number} · {new Date(String(c.created_at ?? "")).toLocaleString("en-GB")} ·{" "}
                      {money(Number(c.total_amount) || 0)}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <p>
              Click a row to view full sale details (same as <SalesRecordsLink />
              ). Use Refund to start a return from that receipt.
            </p>
            <button type="button" onClick={reload}>
              Refresh
            </button>
            {recent === null ? (
              <p>Loading…</p>
            ) : recent.length === 0 ? (
              <p>No transactions found.</p>
            ) : (
              <table data-testid="till-refund-recent">
                <thead>
                  <tr>
                    <th>Receipt</th>
                    <th>Date</th>
                    <th>Type</th>
                    <th>Total</th>
                    <th />
                  </tr>
                </thead>
                <tbody>
                  {recent.map((tx) => (
                    <tr key={tx.id} onClick={() => setViewing(tx)}>
                      <td>{tx.receipt_number}</td>
                      <td>{new Date(String(tx.created_at ?? "")).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}</td>
                      <td>{transactionTypeLabel(tx)}</td>
                      <td>{money(Number(tx.total_amount) || 0)}</td>
                      <td>
                        {tx.type !== "refund" && (
                          <button
                            type="button"
                            onClick={(e) => {
                              e.stopPropagation();
                              void start(tx);
                            }}
                          >
                            Refund
                          </button>
                        )}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </>
        )}
      </div>
      {viewing && (
        <TransactionDialog
          transaction={viewing}
          allTransactions={recent ?? []}
          {...context}
          canRefund={false}
          onClose={() => setViewing(null)}
          onExchange={props.onExchange}
          // The receipt as it was sold, not the view after refunds.
          onPrint={(tx, promo) => printStoredReceipt(tx, props.settings, promo)}
        />
      )}
    </Dialog>
  );
}
