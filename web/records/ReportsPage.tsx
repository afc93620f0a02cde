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
import { formatDate, getCurrencySymbol } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { Dialog } from "../shared/Dialog";
import { buildDailySummaryReceipt } from "../transactions/dailySummary";
import { deleteSaleAndOrders } from "../transactions/saleOrders";
import { canDeleteSale, type StoredTransaction } from "../transactions/transactionLoading";
import { PRINT_FAILED, printSummaryReceipt, reprintStoredReceipt } from "./recordPrint";
import {
  EMPTY_PRINT,
  REPORT_TABS,
  reportCsv,
  reportFigures,
  reportPeriod,
  tabSummaryReceipt,
  turnaroundText,
  type ReportTab,
} from "./reports";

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
      <input
        type="password"
        aria-label="Director password"
        placeholder="Director password"
        autoFocus
        value={entry}
        onChange={(e) => {
          setEntry(e.target.value);
          setWrong(false);
        }}
      />
      {wrong && <p className="error">Incorrect password</p>}
      <button type="submit">Unlock Reports</button>
    </form>
  );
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
  const [data, setData] = useState<{
    transactions: StoredTransaction[];
    repairs: Record<string, unknown>[];
    inventory: Record<string, unknown>[];
    staff: Record<string, unknown>[];
  } | null>(null);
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
      const receipt = buildDailySummaryReceipt({
        transactions: f.transactions,
        label: period.label,
        staffBreakdown: !!settingValue(settings, "daily_summary_show_staff_breakdown"),
        shopName: shop.name,
        shopAddress: (settingValue(settings, "shop_address") as string | null) ?? null,
        shopPhone: (settingValue(settings, "shop_phone") as string | null) ?? null,
        vatNumber: (settingValue(settings, "vat_number") as string | null) ?? null,
        width: shop.width,
        currencyCode,
        currencySymbol: shop.currencySymbol,
      });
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
      const result = await deleteSaleAndOrders(shopId, tx);
      if (result.success) {
        setData((d) => (d ? { ...d, transactions: d.transactions.filter((t) => t.id !== tx.id) } : d));
        await repositories.transactions.deleteLocal([tx.id]).catch(() => undefined);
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

  const card = (label: string, value: string) => (
    <div className="records-card" key={label}>
      {label}
      <strong>{value}</strong>
    </div>
  );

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

      {f && tab === "sales" && (
        <>
          <div className="records-cards">
            {card("Transactions", String(f.sales.count))}
            {card("Gross (ex VAT)", money(f.sales.gross))}
            {card(`VAT @ ${Number(settingValue(settings, "vat_rate") ?? vatRate) || 20}%`, money(f.sales.vat))}
            {card("Net Total", money(f.sales.net))}
            {card("Sales", money(f.sales.sales))}
            {card("Repairs", money(f.sales.repairs))}
            {card("Refunds", money(f.sales.refunds))}
            {card("Discounts", money(f.sales.discounts))}
          </div>
          <table className="records-table">
            <thead>
              <tr>
                <th>Date</th>
                <th>Receipt</th>
                <th>Type</th>
                <th>Staff</th>
                <th>Gross</th>
                <th>VAT</th>
                <th>Net</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {f.transactions.length === 0 ? (
                <tr>
                  <td colSpan={8}>No transactions in this period.</td>
                </tr>
              ) : (
                f.transactions.map((t) => (
                  <tr key={t.id}>
                    <td>{formatDate(t.created_at)}</td>
                    <td>{t.receipt_number}</td>
                    <td>{t.type}</td>
                    <td>{t.staff_name || "—"}</td>
                    <td className="num">{money(Number(t.subtotal) || 0)}</td>
                    <td className="num">{money(Number(t.tax_amount) || 0)}</td>
                    <td className="num">{money(Number(t.total_amount) || 0)}</td>
                    <td>
                      <button
                        onClick={() =>
                          void reprintStoredReceipt(t, settings, null, []).then((r) => say(r.success ? r.message : PRINT_FAILED))
                        }
                      >
                        Print
                      </button>
                      {canDeleteSale(t.type, subject) && <button onClick={() => setConfirmFor(t)}>Delete</button>}
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </>
      )}

      {f && tab === "repairs" && (
        <>
          <div className="records-cards">
            {card("Total Repairs", String(f.repairCards.count))}
            {card("Revenue", money(f.repairCards.revenue))}
            {card("Avg Turnaround", turnaroundText(f.repairCards.avgTurnaroundHours))}
            {card("Warranty Returns", String(f.repairCards.warrantyReturns))}
          </div>
          <table className="records-table">
            <thead>
              <tr>
                <th>Date</th>
                <th>Ticket</th>
                <th>Device</th>
                <th>Status</th>
                <th>Quoted</th>
                <th>Final</th>
              </tr>
            </thead>
            <tbody>
              {f.repairs.length === 0 ? (
                <tr>
                  <td colSpan={6}>No repairs in this period.</td>
                </tr>
              ) : (
                f.repairs.map((r) => (
                  <tr key={String(r.id)}>
                    <td>{formatDate(String(r.created_at ?? ""))}</td>
                    <td>{String(r.ticket_number ?? "")}</td>
                    <td>{[r.device_make, r.device_model].filter(Boolean).join(" ")}</td>
                    <td>{getRepairStatusLabel(String(r.status ?? ""), settings)}</td>
                    <td className="num">{money(Number(r.quoted_price) || 0)}</td>
                    <td className="num">{money(Number(r.final_price) || 0)}</td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </>
      )}

      {f && tab === "inventory" && (
        <>
          <div className="records-cards">
            {card("Total Items", String(f.stockCards.items))}
            {card("Stock Cost Value", money(f.stockCards.cost))}
            {card("Stock Retail Value", money(f.stockCards.retail))}
            {card("Potential Profit", money(f.stockCards.profit))}
          </div>
          <table className="records-table">
            <thead>
              <tr>
                <th>Item</th>
                <th>Category</th>
                <th>Stock</th>
                <th>Cost Value</th>
                <th>Retail Value</th>
                <th>Profit</th>
              </tr>
            </thead>
            <tbody>
              {f.stock.length === 0 ? (
                <tr>
                  <td colSpan={6}>No inventory data.</td>
                </tr>
              ) : (
                f.stock.map((s) => (
                  <tr key={s.id}>
                    <td>{s.item_name}</td>
                    <td>{s.category}</td>
                    <td className="num">{s.stock_level}</td>
                    <td className="num">{money(s.stock_cost_value)}</td>
                    <td className="num">{money(s.stock_retail_value)}</td>
                    <td className="num">{money(s.potential_profit)}</td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </>
      )}

      {f && tab === "staff" && (
        <table className="records-table">
          <thead>
            <tr>
              <th>Staff</th>
              <th>Role</th>
              <th>Repairs</th>
              <th>Sales</th>
              <th>Add-ons</th>
              <th>Repair £</th>
              <th>Retail £</th>
              <th>Total £</th>
            </tr>
          </thead>
          <tbody>
            {f.staff.length === 0 ? (
              <tr>
                <td colSpan={8}>No staff data.</td>
              </tr>
            ) : (
              f.staff.map((s) => (
                <tr key={s.staff_id}>
                  <td>{s.staff_name}</td>
                  <td>{s.role}</td>
                  <td className="num">{s.repair_count}</td>
                  <td className="num">{s.sale_count}</td>
                  <td className="num">{s.repair_addons_count}</td>
                  <td className="num">{money(s.repair_revenue)}</td>
                  <td className="num">{money(s.retail_revenue)}</td>
                  <td className="num">{money(s.total_revenue)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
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
          <div className="records-cards">
            {card("Revenue", money(f.profit.revenue))}
            {card("Cost", money(f.profit.cost))}
            {card("Gross Profit", money(f.profit.grossProfit))}
            {card("Margin %", `${f.profit.margin}%`)}
            {card("Discounts Given", money(f.profit.discounts))}
            {card("Transactions", String(f.profit.count))}
            {card("Avg per Sale", money(f.profit.avgPerSale))}
          </div>
          <table className="records-table">
            <thead>
              <tr>
                <th>Date</th>
                <th>Receipt</th>
                <th>Revenue</th>
                <th>Cost</th>
                <th>Profit</th>
                <th>Margin</th>
              </tr>
            </thead>
            <tbody>
              {f.profit.lines.length === 0 ? (
                <tr>
                  <td colSpan={6}>No sales in this period.</td>
                </tr>
              ) : (
                f.profit.lines.map((l) => (
                  <tr key={l.tx.id}>
                    <td>{formatDate(l.tx.created_at)}</td>
                    <td>{l.tx.receipt_number}</td>
                    <td className="num">{money(l.revenue)}</td>
                    <td className="num">{money(l.cost)}</td>
                    <td className="num">{money(l.profit)}</td>
                    <td className="num">{l.margin}%</td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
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
            <input
              type="password"
              aria-label="Director password"
              placeholder="Director password"
              autoFocus
              value={profitEntry}
              onChange={(e) => {
                setProfitEntry(e.target.value);
                setProfitWrong(false);
              }}
            />
            {profitWrong && <p className="error">Incorrect password</p>}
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
