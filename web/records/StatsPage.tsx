// Sales Stats: a period's money in and out, profit, repair work against parts
// and retail, payment methods, the daily trend, the category tree down to single
// receipts, the sold-line search, and the insights tab with its charts and
// forecast. The figures come from the analytics engine, in a worker.
import "./records.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { pushNow } from "../data/storage";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { STATS_PERIODS, statsPeriodRange, type StatsPeriodKey } from "../analytics/periods";
import type { SalesAnalytics } from "../analytics/salesAnalytics";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { useShopMoney } from "../settings/useShopMoney";
import { writeCsv } from "../shared/csv";
import { downloadText } from "../shared/download";
import { savePageState, usePersistedPageState } from "../shared/pageState";
import { findSaleForRepair } from "../transactions/repairLinks";
import { usePeriodLoad } from "./usePeriodLoad";
import { useStatsFigures } from "./useStatsFigures";
import { StatsInsightsTab } from "./StatsInsightsTab";
import { StatsCategorySection, type StatsSaleListProps } from "./StatsCategorySection";
import { StatsSoldItems } from "./StatsSoldItems";
import { StatsOverview } from "./StatsOverview";
import { DEFAULT_STATE, plural, type StatsPageState } from "./statsPageState";
import { DayField } from "../shared/DayField";

/** The payment methods' totals of the period as a CSV download named after the period. */
function downloadPaymentsCsv(a: SalesAnalytics, label: string): void {
  const name = label.toLowerCase().replace(/\s+/g, "-");
  downloadText(
    writeCsv(
      ["Payment method", "Net total", "Transactions"],
      a.paymentBreakdown.map((p) => [p.label, p.amount.toFixed(2), p.transactionCount]),
    ),
    `stats-payment-methods-${name}.csv`,
    "text/csv;charset=utf-8",
  );
}

export function StatsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const money = useShopMoney();
  const navigate = useNavigate();
  const [state, setState] = useState<StatsPageState>(DEFAULT_STATE);
  const set = useCallback((patch: Partial<StatsPageState>) => setState((s) => ({ ...s, ...patch })), []);
  const stateRef = useRef(state);
  stateRef.current = state;
  const restoredScroll = useRef<number | null>(null);
  usePersistedPageState<StatsPageState>(
    "stats",
    () => ({ ...stateRef.current, scrollY: window.scrollY }),
    (stored) => {
      setState({ ...DEFAULT_STATE, ...stored });
      restoredScroll.current = stored.scrollY ?? 0;
    },
  );
  useEffect(() => savePageState("stats", { ...state, scrollY: window.scrollY }), [state]);

  const range = useMemo(
    () => statsPeriodRange(state.dateRange, state.customStart, state.customEnd),
    [state.dateRange, state.customStart, state.customEnd],
  );
  // The engine reads this device's rows of the period in its worker: the page is handed only the period.
  const period = usePeriodLoad(shopId, range, { tag: "Stats", localRowsByCaller: true });

  const figures = useStatsFigures(shopId, period, range, state);
  const { extras, summary, overview, tree, salesReady, saleChildren, loadSales, sold, controls, categories, productSeries } = figures;
  // This device's sales not pushed yet, counted where the period's rows were read.
  const { pendingLocalCount } = figures;

  // The scroll position comes back once the first figures are drawn.
  useEffect(() => {
    if (summary && restoredScroll.current !== null) {
      const y = restoredScroll.current;
      restoredScroll.current = null;
      requestAnimationFrame(() => window.scrollTo(0, y));
    }
  }, [summary]);

  // ---- Opening a sale ------------------------------------------------------------------------------
  const [opening, setOpening] = useState<string | null>(null);
  const openSale = async (key: string, receipt: string | null, repairId: string | null | undefined) => {
    if (opening || !shopId) return;
    savePageState("stats", { ...stateRef.current, scrollY: window.scrollY });
    setOpening(key);
    try {
      let target = receipt;
      if (!target && repairId) {
        const sale = await findSaleForRepair(repairId, shopId);
        if (!sale) return navigate(`/repairs?view_repair=${encodeURIComponent(repairId)}`);
        target = String(sale.receipt_number ?? "");
      }
      if (target) navigate(`/sales-records?receipt=${encodeURIComponent(target)}&from=stats`);
    } finally {
      setOpening(null);
    }
  };

  const a = summary?.analytics;
  const label = range.label;
  const shopName = String(settingValue(settings, "shop_name") || "");
  const sourceText =
    period.source === "server"
      ? " · cloud"
      : period.source === "server+pending"
        ? ` · cloud + ${plural(pendingLocalCount, "pending till sale")}`
        : " · offline / local";
  const exportPayments = () => {
    if (overview) downloadPaymentsCsv(overview, label);
  };

  const cell = (n: number) => (n < -0.005 ? <span className="negative">−{money(Math.abs(n))}</span> : money(n));
  const outs = (n: number) => (n > 0.005 ? `−${money(n)}` : money(0));
  const saleList: StatsSaleListProps = {
    state,
    set,
    opening,
    onOpenSale: (key, receipt, repairId) => void openSale(key, receipt, repairId),
    cell,
    label,
  };

  return (
    <div className="panel records stats" data-testid="stats-page">
      <header>
        <div>
          <h1>Sales Stats</h1>
          <p>
            Live & historical analytics from shared shop data — {label}
            {sourceText}
            {period.updating ? " · updating…" : ""}
            {shopName ? ` · ${shopName}` : ""}
          </p>
          {pendingLocalCount > 0 && (
            <p>
              This device still has {plural(pendingLocalCount, "sale")} waiting to reach the cloud. Keep the till online — back-office Stats
              catch up after sync.
            </p>
          )}
          {period.cloudError && (
            <p className="error">
              Cloud load failed ({period.cloudError}). Totals may be incomplete — try the refresh control, or reload the page.
            </p>
          )}
        </div>
        <div className="records-actions">
          <button
            title="Reload this date range from the shared cloud (optional — Stats already refreshes on load, tab focus, and reconnect)"
            aria-label="Refresh stats from cloud"
            onClick={() => {
              if (!shopId) return;
              void forcePushPendingTransactions(shopId)
                .then(() => pushNow(shopId))
                .catch(() => undefined)
                .then(() => period.load({ silent: true, forceFlush: true }));
            }}
          >
            {period.cloudError ? (period.updating ? "Refreshing…" : "Retry cloud") : period.updating ? "Updating…" : "↻"}
          </button>
          <select aria-label="Period" value={state.dateRange} onChange={(e) => set({ dateRange: e.target.value as StatsPeriodKey })}>
            {STATS_PERIODS.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
          {state.dateRange === "custom" && (
            <>
              <DayField label="From" value={state.customStart} onChange={(customStart) => set({ customStart })} />
              <DayField label="To" value={state.customEnd} onChange={(customEnd) => set({ customEnd })} />
            </>
          )}
        </div>
      </header>

      <div role="tablist" className="records-filters">
        <button
          role="tab"
          aria-selected={state.statsTab === "overview"}
          aria-pressed={state.statsTab === "overview"}
          onClick={() => set({ statsTab: "overview" })}
        >
          Overview
        </button>
        <button
          role="tab"
          aria-selected={state.statsTab === "insights"}
          aria-pressed={state.statsTab === "insights"}
          onClick={() => set({ statsTab: "insights" })}
        >
          Insights & forecast
        </button>
      </div>

      {!overview && period.loading && <p>Loading…</p>}

      {overview && state.statsTab === "overview" && (
        <StatsOverview
          analytics={overview}
          money={money}
          cell={cell}
          outs={outs}
          onTradeIns={() => navigate("/sales-records?search=trade-in")}
          onExportPayments={exportPayments}
        />
      )}

      {tree && state.statsTab === "overview" && (
        <StatsCategorySection {...saleList} analytics={tree} salesReady={salesReady} saleChildren={saleChildren} loadSales={loadSales} />
      )}

      {a && state.statsTab === "overview" && <StatsSoldItems {...saleList} sold={sold} />}

      {summary && state.statsTab === "insights" && (
        <StatsInsightsTab
          summary={summary}
          productSeries={productSeries}
          label={label}
          periodKey={state.dateRange}
          money={money}
          controls={controls}
          onControls={(c) => set({ insights: { ...controls, ...c } })}
          onPeriod={(key) => set({ dateRange: key })}
          serviceNames={extras.services.map((s) => s.name)}
          configuredCategories={categories}
        />
      )}
    </div>
  );
}
