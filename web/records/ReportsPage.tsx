// Reports: the director's back-office view of today, behind the director
// password (a screen gate on this device, not an access right), with the
// profit figures behind a second entry of it. Reads this device's records only.
import "./records.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { repositories } from "../data/storage";
import { useCurrentStaff } from "../auth/currentStaff";
import type { PaperWidth } from "../print/receiptTypes";
import { verifyDirectorPassword } from "../settings/accountSecurity";
import { getCurrencySymbol } from "../settings/formatting";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { Dialog } from "../shared/Dialog";
import { canDeleteSale, type StoredTransaction } from "../transactions/transactionLoading";
import { PRINT_FAILED, printSummaryReceipt, reprintStoredReceipt, shopDailySummary } from "./recordPrint";
import { DirectorPasswordInput } from "./DirectorPasswordInput";
import { deleteSaleHere } from "./saleDelete";
import { ProfitTable, ReportTabView } from "./ReportTabView";
import { EMPTY_PRINT, REPORT_TABS, reportCsv, reportFigures, reportPeriod, tabSummaryReceipt, type ReportTab } from "./reports";

const DIRECTOR = { staffId: "director", staffName: "Director" };
type Access = typeof DIRECTOR | null;

function DirectorGate(props: { onUnlock: () => void; stored: unknown }) {
  const [entry, setEntry] = useState("");
  const [wrong, setWrong] = useState(false);
  return (
    <form
      className="records-gate panel"
      data-testid="reports-gate"
      onSubmit={async (e) => {
        e.preventDefault();
        if (await verifyDirectorPassword(entry, props.stored)) {
          setEntry("");
          props.onUnlock();
        } else setWrong(true);
      }}
    >
      <h1>Director Access Required</h1>
      <p>Enter the director password to view Reports.</p>
      <DirectorPasswordInput
        value={entry}
        wrong={wrong}
        onChange={(v) => {
          setEntry(v);
          setWrong(false);
        }}
      />
      <button type="submit">Unlock Reports</button>
    </form>
  );
}

/** The shop's sales, repairs, stock and staff, read once the reports are unlocked. */
function useReportData(shopId: string | null, access: Access) {
  const [data, setData] = useState<{
    transactions: StoredTransaction[];
    repairs: Record<string, unknown>[];
    inventory: Record<string, unknown>[];
    staff: Record<string, unknown>[];
  } | null>(null);

  useEffect(() => {
    if (!shopId || !access) return;
    let live = true;
    setData(null);
    void Promise.all([
      repositories.transactions.shopRows(shopId).catch(() => []),
      repositories.repairs.shopRows(shopId).catch(() => []),
      repositories.inventory.shopRows(shopId).catch(() => []),
      repositories.staff.shopRows(shopId).catch(() => []),
    ]).then(([transactions, repairs, inventory, staffRows]) => {
      if (live)
        setData({
          transactions: transactions as StoredTransaction[],
          repairs: repairs as Record<string, unknown>[],
          inventory: inventory as Record<string, unknown>[],
          staff: staffRows as Record<string, unknown>[],
        });
    });
    return () => {
      live = false;
    };
  }, [shopId, access]);
  return [data, setData] as const;
}

export function ReportsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const { settings, vatRate } = useSettings();
  const money = useShopMoney();
  const [access, setAccess] = useState<Access>(null);
  const [profitAccess, setProfitAccess] = useState<Access>(null);
  const [tab, setTab] = useState<ReportTab>("sales");
  const [profitGate, setProfitGate] = useState(false);
  const [profitEntry, setProfitEntry] = useState("");
  const [profitWrong, setProfitWrong] = useState(false);
  const [period] = useState(() => reportPeriod());
  const [message, setMessage] = useState<string | null>(null);
  const [confirmFor, setConfirmFor] = useState<StoredTransaction | null>(null);
  const [deleting, setDeleting] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const say = useCallback((text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setMessage(text);
    timer.current = setTimeout(() => setMessage(null), 4000);
  }, []);
  const stored = settingValue(settings, "director_password");
  const [data, setData] = useReportData(shopId, access);

  const f = useMemo(() => (data ? reportFigures({ ...data, period }) : null), [data, period]);
  const subject = { isOwner: !!auth?.isOwner, isAdmin: !!auth?.isAdmin, staffRole: staff?.role ?? null };

  if (!access) return <DirectorGate stored={stored} onUnlock={() => setAccess(DIRECTOR)} />;

  const currencyCode = String(settingValue(settings, "currency_code") || "GBP");
  const shop = {
    name: String(settingValue(settings, "shop_name") || "Halvorine POS"),
    width: String(settingValue(settings, "thermal_printer_width") || "80mm") as PaperWidth,
    currencySymbol: getCurrencySymbol(currencyCode),
  };

  const printThermal = async () => {
    if (!f) return;
    if (tab === "sales") {
      if (!f.transactions.length) return say(EMPTY_PRINT.sales);
      const receipt = shopDailySummary(settings, f.transactions, period.label);
      const r = await printSummaryReceipt(receipt);
      return say(r.success ? `Daily summary printed — ${f.transactions.length} transactions` : PRINT_FAILED);
    }
    const receipt = tabSummaryReceipt(tab, f, shop, period.label, money);
    if (!receipt) return say(EMPTY_PRINT[tab]);
    const r = await printSummaryReceipt(receipt);
    say(r.success ? `${receipt.title} printed` : PRINT_FAILED);
  };

  const exportCsv = () => {
    if (!f) return;
    const out = reportCsv(tab, f, period.label);
    downloadText(out.text, out.filename, "text/csv;charset=utf-8");
  };

  const runDelete = async () => {
    if (!confirmFor || !shopId) return;
    const tx = confirmFor;
    setDeleting(true);
    try {
      const result = await deleteSaleHere(shopId, tx);
      if (result.success) {
        setData((d) => (d ? { ...d, transactions: d.transactions.filter((t) => t.id !== tx.id) } : d));
        say(result.message || "Transaction deleted");
      } else say(result.error || "Delete failed");
    } finally {
      setDeleting(false);
      setConfirmFor(null);
    }
  };

  const chooseTab = (key: ReportTab) => {
    if (key === "profit" && !profitAccess) {
      setProfitEntry("");
      setProfitWrong(false);
      setProfitGate(true);
      return;
    }
    setTab(key);
  };

  return (
    <div className="panel records reports" data-testid="reports-page">
      <header>
        <div>
          <h1>Reports</h1>
          <p>{period.label}</p>
        </div>
        <div className="records-actions">
          <button onClick={() => void printThermal()}>{tab === "sales" ? "Print Summary" : "Thermal Print"}</button>
          <button onClick={() => window.print()}>Print</button>
          <button onClick={exportCsv}>Export CSV</button>
        </div>
      </header>
      <div role="tablist" className="records-filters">
        {REPORT_TABS.map((t) => (
          <button key={t.key} role="tab" aria-selected={tab === t.key} aria-pressed={tab === t.key} onClick={() => chooseTab(t.key)}>
            {t.label}
          </button>
        ))}
      </div>
      {message && (
        <div role="status" className="records-message">
          {message}
        </div>
      )}
      {!f && <p>Loading…</p>}

      {f && tab !== "profit" && (
        <ReportTabView
          tab={tab}
          f={f}
          money={money}
          settings={settings}
          vatPercent={Number(settingValue(settings, "vat_rate") ?? vatRate) || 20}
          saleActions={(t) => (
            <>
              <button onClick={() => void reprintStoredReceipt(t, settings, null, []).then((r) => say(r.ok ? r.value : PRINT_FAILED))}>
                Print
              </button>
              {canDeleteSale(t.type, subject) && <button onClick={() => setConfirmFor(t)}>Delete</button>}
            </>
          )}
        />
      )}

      {f && tab === "profit" && profitAccess && (
        <>
          <p>
            Viewing as {profitAccess.staffName}{" "}
            <button
              onClick={() => {
                setProfitAccess(null);
                setTab("sales");
              }}
            >
              Lock Profit View
            </button>
          </p>
          <ProfitTable f={f} money={money} />
        </>
      )}

      {profitGate && (
        <Dialog title="Director Access" onClose={() => setProfitGate(false)} testId="reports-profit-gate">
          <form
            onSubmit={async (e) => {
              e.preventDefault();
              if (await verifyDirectorPassword(profitEntry, stored)) {
                setProfitAccess(DIRECTOR);
                setProfitGate(false);
                setTab("profit");
              } else setProfitWrong(true);
            }}
          >
            <p>Enter the director password to view profit figures.</p>
            <DirectorPasswordInput
              value={profitEntry}
              wrong={profitWrong}
              onChange={(v) => {
                setProfitEntry(v);
                setProfitWrong(false);
              }}
            />
            <button type="submit">Unlock</button>
            <button type="button" onClick={() => setProfitGate(false)}>
              Cancel
            </button>
          </form>
        </Dialog>
      )}

      {confirmFor && (
        <Dialog title="Delete Sale?" onClose={() => !deleting && setConfirmFor(null)} testId="reports-confirm-delete">
          <p>
            This will permanently delete transaction {confirmFor.receipt_number} and restore stock levels. This action cannot be undone.
          </p>
          <button disabled={deleting} onClick={() => setConfirmFor(null)}>
            Cancel
          </button>
          <button className="danger" disabled={deleting} onClick={() => void runDelete()}>
            {deleting ? "Deleting…" : "Delete"}
          </button>
        </Dialog>
      )}
    </div>
  );
}
