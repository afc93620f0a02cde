// The sales records: the shop's transactions of a period, found by a typed or
// scanned receipt or ticket, searched across dates by item or trade-in seller,
// opened in the transaction dialog, exported, summarised and deleted.
import "./records.css";
import { useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { useCurrentStaff } from "../auth/currentStaff";
import { useStaffList } from "../locks/useStaffList";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { WindowedTable } from "../shared/WindowedTable";
import { TransactionDialog } from "../transactions/TransactionDialog";
import { type StoredTransaction } from "../transactions/transactionLoading";
import { salesPeriodLabel, salesPeriodRange, type SalesPeriodKey } from "../analytics/periods";
import { downloadText } from "../shared/download";
import { reprintStoredReceipt } from "./recordPrint";
import { deleteSteps } from "./saleDelete";
import { DEFAULT_SORT, mayExportRecords, nextSort, salesRecordsCsv, sortArrow, type SortColumn, type SortOrder } from "./salesRecords";
import { usePeriodLoad } from "./usePeriodLoad";
import { useSalesRecordList } from "./useSalesRecordList";
import { useReceiptLookup } from "./useReceiptLookup";
import { SaleChoiceDialog } from "../sale/SaleChoiceDialog";
import { useTimedMessage } from "./useTimedMessage";
import { SalesRecordRow } from "./SalesRecordRow";
import { SaleDeleteDialogs } from "./SaleDeleteDialogs";
import { useSaleDelete } from "./useSaleDelete";
import { useSalesSummaryPrint } from "./useSalesSummaryPrint";
import { useSalesRecordLinks } from "./useSalesRecordLinks";
import { SalesRecordsFilters } from "./SalesRecordsFilters";
import { SalesRecordsHeader } from "./SalesRecordsHeader";

/** The refunds of a sale that has none: one array, so a row's props stay the same between keystrokes. */
const NO_REFUNDS: StoredTransaction[] = [];

const HEADERS: [SortColumn | null, string][] = [
  ["date", "Date"],
  ["receipt", "Receipt"],
  ["type", "Type"],
  [null, ""],
  ["staff", "Staff"],
  ["net", "Net"],
];

export function SalesRecordsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const { settings, vatRate } = useSettings();
  const money = useShopMoney();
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
  const [tradeOnly, setTradeOnly] = useState(false);
  const [scanned, setScanned] = useState<StoredTransaction | null>(null);
  const [selected, setSelected] = useState<StoredTransaction | null>(null);
  const [order, setOrder] = useState<SortOrder>(DEFAULT_SORT);
  const [scanMessage, showScan] = useTimedMessage();
  const [pageMessage, showPage] = useTimedMessage();
  const [gone, setGone] = useState<Set<string>>(new Set());
  const searchBox = useRef<HTMLInputElement>(null);
  const { staff: staffList } = useStaffList(shopId, auth?.user?.id ?? null);
  const staffChoices = useMemo(
    () => staffList.map((s) => ({ id: s.id, name: [s.first_name, s.last_name].filter(Boolean).join(" "), role: s.role })),
    [staffList],
  );

  // A new period forgets the last scanned receipt.
  useEffect(() => setScanned(null), [periodKey, customStart, customEnd]);

  const loaded = useMemo(() => period.transactions.filter((t) => !gone.has(t.id)), [period.transactions, gone]);

  const { rows, allRows, refundsOf, deep, searching } = useSalesRecordList({
    shopId,
    search,
    tradeOnly,
    loaded,
    gone,
    range,
    order,
    scanned,
  });

  const { lookup, choice, choose } = useReceiptLookup({
    shopId,
    loaded,
    scanned,
    search,
    setSearch,
    setScanned,
    setSelected,
    searchBox,
    showScan,
  });

  const closeDialog = useSalesRecordLinks({ shopId, setSearch, setSelected, lookup });

  // ---- Deleting -------------------------------------------------------------------------------
  const removal = useSaleDelete({
    shopId,
    subject,
    directorPassword: settingValue(settings, "director_password"),
    onDeleted: (tx) => {
      setGone((g) => new Set(g).add(tx.id));
      if (selected?.id === tx.id) setSelected(null);
      if (scanned?.id === tx.id) setScanned(null);
    },
    showPage,
  });

  // ---- Header actions ---------------------------------------------------------------------------
  const canExport = mayExportRecords(subject);
  // Once per period: its dates are written out with a new formatter each time.
  const label = useMemo(() => salesPeriodLabel(periodKey, range), [periodKey, range]);
  const exportCsv = () => {
    try {
      const all = allRows();
      const out = salesRecordsCsv(all);
      downloadText(out.text, out.filename, "text/csv;charset=utf-8");
      showPage({ text: `Exported ${all.length} transaction(s).`, tone: "success" }, 3000);
    } catch (error) {
      showPage({ text: error instanceof Error && error.message ? error.message : "Export failed.", tone: "error" }, 4000);
    }
  };
  const summaryPrint = useSalesSummaryPrint({ settings, rows, label, money, showPage });

  const info = searching
    ? "Searching sales…"
    : tradeOnly
      ? "Showing trade-ins, including ones outside the selected dates. Search by seller name, number, or email."
      : deep.length && search.trim().length >= 2
        ? "Includes sales outside the selected dates that match this search."
        : null;
  const emptyText = period.loading || searching ? "Loading..." : tradeOnly ? "No trade-ins found." : "No transactions found.";

  // Keyed by place in the list: a keystroke's new rows take over the cells already drawn, which costs
  // the browser new texts rather than new rows.
  const renderRow = (tx: StoredTransaction, index: number) => (
    <SalesRecordRow
      key={index}
      tx={tx}
      refunds={refundsOf.get(tx.id) ?? NO_REFUNDS}
      selected={selected?.id === tx.id}
      money={money}
      onSelect={setSelected}
    />
  );

  return (
    <div className="panel records sales-records" data-testid="sales-records-page">
      <SalesRecordsHeader
        cloudError={period.cloudError}
        updating={period.updating}
        canExport={canExport}
        onRefresh={() => {
          if (!shopId) return;
          void period.load({ silent: true, manual: true }).then(() => forcePushPendingTransactions(shopId));
        }}
        onPrint={() =>
          allRows().length ? summaryPrint.ask() : showPage({ text: "No transactions in this filter to print.", tone: "info" }, 3000)
        }
        onExport={exportCsv}
      />

      <SalesRecordsFilters
        periodKey={periodKey}
        onPeriod={setPeriodKey}
        customStart={customStart}
        customEnd={customEnd}
        onCustomStart={setCustomStart}
        onCustomEnd={setCustomEnd}
        searchBox={searchBox}
        search={search}
        onSearch={setSearch}
        onLookup={(code) => void lookup(code)}
        tradeOnly={tradeOnly}
        onTradeOnly={setTradeOnly}
      />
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
            reprintStoredReceipt(tx, settings, promo, refunds.length ? refunds : (refundsOf.get(tx.id) ?? []), summaryPrint.printFrame)
          }
          onDelete={removal.askDelete}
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

      {choice && (
        <SaleChoiceDialog sales={choice.sales} intro={choice.intro} money={money} onChoose={choose} onClose={() => choose(null)} />
      )}
      <SaleDeleteDialogs {...removal.dialogs} />
      {summaryPrint.element}
    </div>
  );
}
