// The sales records: the shop's transactions of a period, found by a typed or
// scanned receipt or ticket, searched across dates by item or trade-in seller,
// opened in the transaction dialog, exported, summarised and deleted.
import "./records.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { repositories } from "../data/storage";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { useCurrentStaff } from "../auth/currentStaff";
import { useStaffList } from "../locks/useStaffList";
import { ThermalPrintFrame } from "../print/ThermalPrintFrame";
import { buildReceiptHtml } from "../print/receiptHtml";
import { verifyDirectorPassword } from "../settings/accountSecurity";
import { formatDateTime, getCurrencySymbol } from "../settings/formatting";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { filterRepairsByTicketCode, receiptCodeMatches } from "../shared/scanCodes";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { WindowedTable } from "../shared/WindowedTable";
import { sessionStore } from "../shared/webStorage";
import { Dialog } from "../shared/Dialog";
import { refundState } from "../sale/refunds";
import { findTransactionByReceiptCode } from "../sale/saleLookup";
import type { PaperWidth } from "../print/receiptTypes";
import { buildDailySummaryReceipt } from "../transactions/dailySummary";
import { findSaleForRepair } from "../transactions/repairLinks";
import { deleteSaleAndOrders } from "../transactions/saleOrders";
import { TransactionDialog } from "../transactions/TransactionDialog";
import {
  dedupeTransactionsByReceipt,
  transactionIncludesRepair,
  transactionTypeLabel,
  type StoredTransaction,
} from "../transactions/transactionLoading";
import { isWithinPeriod, SALES_PERIODS, salesPeriodLabel, salesPeriodRange, type SalesPeriodKey } from "../analytics/periods";
import {
  printedMessage,
  printSummaryReceipt,
  reprintStoredReceipt,
  salesSummaryDocument,
  salesSummaryHtml,
  saveSalesSummaryPdf,
} from "./recordPrint";
import { deleteSteps } from "./saleDelete";
import {
  addMissing,
  classifyTypedText,
  deepSearch,
  deepSearchApplies,
  DEFAULT_SORT,
  enterLooksUp,
  isTradeIn,
  lookupKind,
  quickFilter,
  rowSearch,
  mayExportRecords,
  nextSort,
  SALES_RECORDS_RETURN_KEY,
  salesRecordsCsv,
  scanAction,
  SEARCH_PLACEHOLDER,
  sellerLabel,
  sortArrow,
  sortTransactions,
  tradeInSeller,
  type SortColumn,
  type SortOrder,
} from "./salesRecords";
import { searchCandidates } from "./searchCache";
import { usePeriodLoad } from "./usePeriodLoad";

const SCAN_PATTERN = /^(RCP|TKT)?[\dA-Z]{10,}$/i;
type Message = { text: string; tone: "success" | "error" | "info" } | null;

const HEADERS: [SortColumn | null, string][] = [
  ["date", "Date"],
  ["receipt", "Receipt"],
  ["type", "Type"],
  [null, ""],
  ["staff", "Staff"],
  ["net", "Net"],
];

function useTimedMessage(): [Message, (m: Message, ms?: number) => void] {
  const [message, setMessage] = useState<Message>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((m: Message, ms = 3000) => {
    if (timer.current) clearTimeout(timer.current);
    setMessage(m);
    if (m) timer.current = setTimeout(() => setMessage(null), ms);
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return [message, show];
}

export function SalesRecordsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const { settings, vatRate } = useSettings();
  const money = useShopMoney();
  const navigate = useNavigate();
  const [query, setQuery] = useSearchParams();
  const subject = useMemo(
    () => ({ isOwner: !!auth?.isOwner, isAdmin: !!auth?.isAdmin, staffRole: staff?.role ?? null }),
    [auth?.isOwner, auth?.isAdmin, staff?.role],
  );

  const [periodKey, setPeriodKey] = useState<SalesPeriodKey>("today");
  const [customStart, setCustomStart] = useState("");
  const [customEnd, setCustomEnd] = useState("");
  // Read once per choice: "today" must not move while the page stays open.
  const range = useMemo(() => salesPeriodRange(periodKey, customStart, customEnd), [periodKey, customStart, customEnd]);
  const period = usePeriodLoad(shopId, range, { tag: "SalesRecords", pullOnManual: true });

  const [search, setSearch] = useState("");
  const [deep, setDeep] = useState<StoredTransaction[]>([]);
  const [searching, setSearching] = useState(false);
  const [tradeOnly, setTradeOnly] = useState(false);
  const [tradeList, setTradeList] = useState<StoredTransaction[]>([]);
  const [scanned, setScanned] = useState<StoredTransaction | null>(null);
  const [selected, setSelected] = useState<StoredTransaction | null>(null);
  const [order, setOrder] = useState<SortOrder>(DEFAULT_SORT);
  const [scanMessage, showScan] = useTimedMessage();
  const [pageMessage, showPage] = useTimedMessage();
  const [directorFor, setDirectorFor] = useState<StoredTransaction | null>(null);
  const [directorEntry, setDirectorEntry] = useState("");
  const [directorWrong, setDirectorWrong] = useState(false);
  const [confirmFor, setConfirmFor] = useState<StoredTransaction | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [gone, setGone] = useState<Set<string>>(new Set());
  const [printChoice, setPrintChoice] = useState(false);
  const [frame, setFrame] = useState<{ html: string; layout: "thermal" | "document"; trigger: boolean }>({
    html: "",
    layout: "thermal",
    trigger: false,
  });
  const searchBox = useRef<HTMLInputElement>(null);
  const { staff: staffList } = useStaffList(shopId, auth?.user?.id ?? null);
  const staffChoices = useMemo(
    () => staffList.map((s) => ({ id: s.id, name: [s.first_name, s.last_name].filter(Boolean).join(" "), role: s.role })),
    [staffList],
  );

  // A new period forgets the last scanned receipt.
  useEffect(() => setScanned(null), [periodKey, customStart, customEnd]);

  const loaded = useMemo(() => period.transactions.filter((t) => !gone.has(t.id)), [period.transactions, gone]);

  // ---- Deep search and the trade-in list ------------------------------------------------
  useEffect(() => {
    if (!shopId || !deepSearchApplies(search)) {
      setDeep([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      setSearching(true);
      void Promise.all([searchCandidates(shopId), repositories.inventory.shopRows(shopId).catch(() => [])])
        .then(([candidates, stock]) => {
          if (live) setDeep(deepSearch(candidates, search, stock as never[]));
        })
        .catch(() => live && setDeep([]))
        .finally(() => live && setSearching(false));
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, shopId]);

  useEffect(() => {
    if (!shopId || !tradeOnly) {
      setTradeList([]);
      return;
    }
    let live = true;
    setSearching(true);
    void searchCandidates(shopId)
      .then((rows) => live && setTradeList(dedupeTransactionsByReceipt(rows.filter(isTradeIn))))
      .catch(() => live && setTradeList([]))
      .finally(() => live && setSearching(false));
    return () => {
      live = false;
    };
  }, [shopId, tradeOnly]);

  // ---- The displayed list ---------------------------------------------------------------
  // The period's rows (or the trade-ins) once per list and order; a keystroke only filters them.
  const base = useMemo(() => {
    const list = tradeOnly
      ? addMissing(
          loaded.filter(isTradeIn),
          tradeList.filter((t) => !gone.has(t.id)),
        )
      : loaded.filter((t) => isWithinPeriod(t.created_at, range.start, range.end));
    return sortTransactions(dedupeTransactionsByReceipt(list), order).map(rowSearch);
  }, [loaded, tradeOnly, tradeList, gone, range, order]);

  const rows = useMemo(() => {
    const q = search.trim().toLowerCase();
    const list = quickFilter(base, q);
    let extra: StoredTransaction[] = [];
    if (q.length >= 2) extra = deep.filter((t) => !gone.has(t.id));
    if (
      scanned &&
      !gone.has(scanned.id) &&
      isWithinPeriod(scanned.created_at, range.start, range.end) &&
      (!tradeOnly || isTradeIn(scanned))
    )
      extra = [scanned, ...extra];
    const merged = addMissing(list, extra);
    // Only rows from outside the list need the list collapsed and ordered again.
    return merged.length === list.length ? list : sortTransactions(dedupeTransactionsByReceipt(merged), order);
  }, [base, search, deep, scanned, range, tradeOnly, order, gone]);

  const refundsOf = useMemo(() => {
    const map = new Map<string, StoredTransaction[]>();
    for (const t of loaded)
      if (t.type === "refund" && t.original_transaction_id) {
        const list = map.get(t.original_transaction_id) ?? [];
        list.push(t);
        map.set(t.original_transaction_id, list);
      }
    return map;
  }, [loaded]);

  // ---- Finding a receipt or a ticket -------------------------------------------------------
  const select = useCallback(
    (tx: StoredTransaction, text: string) => {
      setScanned(tx);
      setSelected(tx);
      setSearch("");
      searchBox.current?.blur();
      showScan({ text, tone: "success" });
    },
    [showScan],
  );

  const lookup = useCallback(
    async (code: string) => {
      if (!shopId) return;
      const kind = lookupKind(code);
      if (kind === null) return;
      setSearch("");
      if (kind !== "ticket") {
        const hit = loaded.find((t) => receiptCodeMatches(t.receipt_number, code));
        if (hit) return select(hit, `Found receipt ${hit.receipt_number}`);
        if (scanned && receiptCodeMatches(scanned.receipt_number, code)) return select(scanned, `Found receipt ${scanned.receipt_number}`);
        showScan({ text: `Searching for ${code}...`, tone: "info" }, 10_000);
        const found = await findTransactionByReceiptCode(code, shopId);
        const tx = found.kind === "one" ? found.match : found.kind === "several" ? found.matches[0] : null;
        if (tx) return select(tx as StoredTransaction, `Found receipt ${tx.receipt_number}`);
      }
      if (kind === "ticket" || kind === "unknown") {
        const repairs = filterRepairsByTicketCode(
          (await repositories.repairs.shopRows(shopId).catch(() => [])) as { id: string; ticket_number?: string | null }[],
          code,
        );
        if (repairs.length === 1 || (kind === "ticket" && repairs.length > 0)) {
          const sale = await findSaleForRepair(repairs[0].id, shopId);
          if (sale) return select(sale, `Ticket ${repairs[0].ticket_number} → ${sale.receipt_number}`);
          return showScan({ text: `Repair ${repairs[0].ticket_number} has not been charged yet`, tone: "error" }, 4000);
        }
      }
      showScan({ text: kind === "ticket" ? `No sale found for ticket: ${code}` : `Receipt not found: ${code}`, tone: "error" }, 3000);
    },
    [shopId, loaded, scanned, select, showScan],
  );

  // Typing a receipt or ticket code looks it up a moment later.
  useEffect(() => {
    const typed = classifyTypedText(search);
    if (typed !== "receipt" && typed !== "ticket") return;
    const timer = setTimeout(() => void lookup(search), 150);
    return () => clearTimeout(timer);
  }, [search, lookup]);

  useBarcodeScanner({
    minLength: 8,
    alwaysAcceptPattern: SCAN_PATTERN,
    onScan: (code: string) => {
      const action = scanAction(code);
      if (action === "ignore") return;
      if (action === "lookup") void lookup(code);
      else setSearch(code);
    },
  });

  // ---- Query parameters ---------------------------------------------------------------------
  useEffect(() => {
    const from = query.get("from");
    if (from === "stats" || from === "staff") sessionStore()?.setItem(SALES_RECORDS_RETURN_KEY, `/${from}`);
    const prefill = query.get("search");
    if (prefill !== null) {
      setSearch(prefill);
      const next = new URLSearchParams(query);
      next.delete("search");
      setQuery(next, { replace: true, preventScrollReset: true });
    }
    const receipt = query.get("receipt");
    if (receipt && shopId) {
      void findTransactionByReceiptCode(receipt, shopId).then((found) => {
        const tx = found.kind === "one" ? found.match : found.kind === "several" ? found.matches[0] : null;
        if (tx) {
          setScanned(tx as StoredTransaction);
          setSelected(tx as StoredTransaction);
        }
        navigate("/sales-records", { replace: true });
      });
    }
  }, [query, setQuery, shopId, navigate]);

  const closeDialog = () => {
    setSelected(null);
    let back: string | null = null;
    try {
      back = sessionStore()?.getItem(SALES_RECORDS_RETURN_KEY) ?? null;
      sessionStore()?.removeItem(SALES_RECORDS_RETURN_KEY);
    } catch {
      back = null;
    }
    if (back === "/stats" || back === "/staff") navigate(back);
  };

  // ---- Deleting -------------------------------------------------------------------------------
  const askDelete = (tx: StoredTransaction) => {
    if (deleteSteps(tx.type, subject).directorFirst) {
      setDirectorEntry("");
      setDirectorWrong(false);
      setDirectorFor(tx);
    } else setConfirmFor(tx);
  };

  const unlockDelete = async () => {
    if (!directorFor) return;
    if (await verifyDirectorPassword(directorEntry, settingValue(settings, "director_password"))) {
      setConfirmFor(directorFor);
      setDirectorFor(null);
    } else {
      setDirectorWrong(true);
      setDirectorEntry("");
    }
  };

  const runDelete = async () => {
    if (!confirmFor || !shopId) return;
    const tx = confirmFor;
    setDeleting(true);
    try {
      const result = await deleteSaleAndOrders(shopId, tx);
      if (result.success) {
        setGone((g) => new Set(g).add(tx.id));
        if (selected?.id === tx.id) setSelected(null);
        if (scanned?.id === tx.id) setScanned(null);
        await repositories.transactions.deleteLocal([tx.id]).catch(() => undefined);
        showPage({ text: result.message || "Transaction deleted", tone: "success" }, 4000);
      } else showPage({ text: result.error || "Delete failed", tone: "error" }, 4000);
    } catch (error) {
      showPage({ text: error instanceof Error && error.message ? error.message : "Delete failed", tone: "error" }, 4000);
    } finally {
      setDeleting(false);
      setConfirmFor(null);
      setDirectorFor(null);
    }
  };

  // ---- Header actions ---------------------------------------------------------------------------
  const canExport = mayExportRecords(subject);
  const label = salesPeriodLabel(periodKey, range);
  const exportCsv = () => {
    try {
      const out = salesRecordsCsv(rows);
      downloadText(out.text, out.filename, "text/csv;charset=utf-8");
      showPage({ text: `Exported ${rows.length} transaction(s).`, tone: "success" }, 3000);
    } catch (error) {
      showPage({ text: error instanceof Error && error.message ? error.message : "Export failed.", tone: "error" }, 4000);
    }
  };
  const summary = () =>
    buildDailySummaryReceipt({
      transactions: rows,
      label,
      staffBreakdown: !!settingValue(settings, "daily_summary_show_staff_breakdown"),
      shopName: String(settingValue(settings, "shop_name") || "Halvorine POS"),
      shopAddress: (settingValue(settings, "shop_address") as string | null) ?? null,
      shopPhone: (settingValue(settings, "shop_phone") as string | null) ?? null,
      vatNumber: (settingValue(settings, "vat_number") as string | null) ?? null,
      width: (String(settingValue(settings, "thermal_printer_width") || "80mm") as PaperWidth) ?? "80mm",
      currencyCode: String(settingValue(settings, "currency_code") || "GBP"),
      currencySymbol: getCurrencySymbol(String(settingValue(settings, "currency_code") || "GBP")),
    });
  const documentOf = () => salesSummaryDocument(String(settingValue(settings, "shop_name") || ""), label, rows, money);
  const printFrameCallback = (html: string) => setFrame({ html, layout: "thermal", trigger: true });
  const printThermal = async () => {
    setPrintChoice(false);
    const result = await printSummaryReceipt(summary(), printFrameCallback);
    const shown = printedMessage(result, "Print failed — check printer in Settings.");
    showPage(
      result.success
        ? { text: `Summary printed — ${rows.length} transaction(s)`, tone: "success" }
        : { text: shown.message, tone: "error" },
      4000,
    );
  };

  const cloudLine = period.cloudError ? `Cloud load failed (${period.cloudError}). Showing this device only — tap refresh to retry.` : null;
  const info = searching
    ? "Searching sales…"
    : tradeOnly
      ? "Showing trade-ins, including ones outside the selected dates. Search by seller name, number, or email."
      : deep.length && search.trim().length >= 2
        ? "Includes sales outside the selected dates that match this search."
        : null;
  const emptyText = period.loading || searching ? "Loading..." : tradeOnly ? "No trade-ins found." : "No transactions found.";

  const renderRow = (tx: StoredTransaction) => {
    const seller = tradeInSeller(tx);
    const refund = tx.type === "sale" || tx.type === "repair_payment" ? refundState(tx, refundsOf.get(tx.id) ?? []) : "none";
    const tone = tx.type === "refund" ? "red" : tx.type === "sale" || tx.type === "repair_payment" ? "green" : "blue";
    return (
      <tr
        key={tx.id}
        id={`tx-row-${tx.id}`}
        className={selected?.id === tx.id ? "selected" : undefined}
        onClick={() => setSelected(tx)}
        data-testid="sales-row"
      >
        <td>{formatDateTime(tx.created_at)}</td>
        <td>{tx.receipt_number || "—"}</td>
        <td>
          <span className={`badge ${tone}`}>{transactionTypeLabel(tx)}</span>
        </td>
        <td>
          {isTradeIn(tx) && <span className="badge">Trade-in{seller && sellerLabel(seller) ? ` · ${sellerLabel(seller)}` : ""}</span>}
          {transactionIncludesRepair(tx) && <span className="badge">Repair</span>}
          {refund === "partial" && <span className="badge red">Partial refund</span>}
          {refund === "full" && <span className="badge red">Refunded</span>}
        </td>
        <td>{tx.staff_name || "—"}</td>
        <td className="money">{money(Number(tx.total_amount) || 0)}</td>
      </tr>
    );
  };

  return (
    <div className="panel records sales-records" data-testid="sales-records-page">
      <header>
        <div>
          <h1>Sales Records</h1>
          {cloudLine && <p className="error">{cloudLine}</p>}
        </div>
        <div className="records-actions">
          <button
            title="Reload sales from the shared cloud"
            aria-label="Refresh sales from cloud"
            onClick={() => {
              if (!shopId) return;
              void period.load({ silent: true, manual: true }).then(() => forcePushPendingTransactions(shopId));
            }}
          >
            {period.cloudError ? "Retry cloud" : period.updating ? "Updating…" : "↻ Refresh"}
          </button>
          {canExport && (
            <button
              onClick={() =>
                rows.length ? setPrintChoice(true) : showPage({ text: "No transactions in this filter to print.", tone: "info" }, 3000)
              }
            >
              Print
            </button>
          )}
          {canExport && <button onClick={exportCsv}>Export CSV</button>}
        </div>
      </header>

      <div className="records-filters">
        <div role="group" aria-label="Period">
          {SALES_PERIODS.map((p) => (
            <button key={p.key} aria-pressed={periodKey === p.key} onClick={() => setPeriodKey(p.key)}>
              {p.label}
            </button>
          ))}
        </div>
        {periodKey === "custom" && (
          <span>
            <input type="date" aria-label="From" value={customStart} onChange={(e) => setCustomStart(e.target.value)} />
            <input type="date" aria-label="To" value={customEnd} onChange={(e) => setCustomEnd(e.target.value)} />
          </span>
        )}
        <input
          ref={searchBox}
          className="records-search"
          type="search"
          placeholder={SEARCH_PLACEHOLDER}
          aria-label="Search sales"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && search.trim() && enterLooksUp(search)) void lookup(search);
          }}
        />
        <label>
          <input type="checkbox" checked={tradeOnly} onChange={(e) => setTradeOnly(e.target.checked)} /> Trade-ins
        </label>
      </div>
      {info && <p className="records-info">{info}</p>}
      {(scanMessage || pageMessage) && (
        <div
          role="status"
          className={`records-message ${(scanMessage ?? pageMessage)!.tone}`}
          onClick={() => {
            showScan(null);
            showPage(null);
          }}
        >
          {(scanMessage ?? pageMessage)!.text}
        </div>
      )}

      <WindowedTable
        rows={rows}
        columns={HEADERS.length}
        rowHeight={40}
        emptyText={emptyText}
        resetKey={`${periodKey}|${customStart}|${customEnd}|${search}|${tradeOnly}|${order.column}|${order.dir}`}
        query={search}
        className="records-table"
        head={
          <tr>
            {HEADERS.map(([column, name], i) =>
              column ? (
                <th key={column}>
                  <button className="sort" onClick={() => setOrder((o) => nextSort(o, column))}>
                    {name} {sortArrow(order, column)}
                  </button>
                </th>
              ) : (
                <th key={i}>{name}</th>
              ),
            )}
          </tr>
        }
        renderRow={renderRow}
      />

      {selected && shopId && (
        <TransactionDialog
          transaction={selected}
          allTransactions={loaded}
          settings={settings}
          shopId={shopId}
          staffId={staff?.id ?? null}
          staffName={staff?.name ?? null}
          vatRate={Number(settingValue(settings, "vat_rate") ?? vatRate) || 20}
          money={money}
          staffMembers={staffChoices}
          canDelete={deleteSteps(selected.type, subject).offered}
          canEditPayment={subject.isOwner || subject.isAdmin || ["director", "manager", "admin"].includes(String(subject.staffRole))}
          canEditStaff={subject.isOwner || subject.isAdmin || ["director", "manager", "admin"].includes(String(subject.staffRole))}
          onClose={closeDialog}
          onPrint={(tx, promo, refunds) =>
            reprintStoredReceipt(tx, settings, promo, refunds.length ? refunds : (refundsOf.get(tx.id) ?? []), printFrameCallback)
          }
          onDelete={askDelete}
          onRefunded={() => void period.load({ silent: true })}
          onPaymentUpdated={(tx) => {
            setSelected(tx);
            void period.load({ silent: true });
          }}
          onStaffUpdated={(tx) => {
            setSelected(tx);
            void period.load({ silent: true });
          }}
          onMessage={(text, kind) => showPage({ text, tone: kind }, 4000)}
        />
      )}

      {directorFor && (
        <Dialog title="Director Access Required" onClose={() => setDirectorFor(null)} testId="records-director">
          <p>Enter the director password to delete receipt {directorFor.receipt_number}.</p>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void unlockDelete();
            }}
          >
            <input
              type="password"
              aria-label="Director password"
              placeholder="Director password"
              autoFocus
              value={directorEntry}
              onChange={(e) => {
                setDirectorEntry(e.target.value);
                setDirectorWrong(false);
              }}
            />
            {directorWrong && <p className="error">Incorrect password</p>}
            <button type="button" onClick={() => setDirectorFor(null)}>
              Cancel
            </button>
            <button type="submit">Unlock</button>
          </form>
        </Dialog>
      )}

      {confirmFor && (
        <Dialog title="Delete Transaction?" onClose={() => !deleting && setConfirmFor(null)} testId="records-confirm-delete">
          <p>
            This will permanently delete receipt {confirmFor.receipt_number} and restore any linked stock levels. This action cannot be
            undone.
          </p>
          <button disabled={deleting} onClick={() => setConfirmFor(null)}>
            Cancel
          </button>
          <button className="danger" disabled={deleting} onClick={() => void runDelete()}>
            {deleting ? "Deleting..." : "Delete"}
          </button>
        </Dialog>
      )}

      {printChoice && (
        <Dialog title="Print sales summary" onClose={() => setPrintChoice(false)} testId="records-print">
          <p>
            {label} · {rows.length} transaction(s)
          </p>
          <div
            className="records-preview"
            // The summary's own HTML, built from escaped values by the receipt renderer.
            dangerouslySetInnerHTML={{
              __html: buildReceiptHtml({ ...summary(), logoUrl: (settingValue(settings, "logo_url") as string) || undefined }),
            }}
          />
          <button autoFocus onClick={() => void printThermal()}>
            Print on receipt printer
          </button>
          <button
            onClick={() => {
              setPrintChoice(false);
              setFrame({ html: salesSummaryHtml(documentOf()), layout: "document", trigger: true });
            }}
          >
            Print A4 page
          </button>
          <button onClick={() => saveSalesSummaryPdf(documentOf())}>Save PDF</button>
        </Dialog>
      )}
      <ThermalPrintFrame
        html={frame.html}
        trigger={frame.trigger}
        layout={frame.layout}
        width={String(settingValue(settings, "thermal_printer_width") || "80mm")}
        onAfterPrint={() => setFrame((f) => ({ ...f, trigger: false }))}
      />
    </div>
  );
}
