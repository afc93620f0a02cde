// The leaderboard's figures for one chosen period: the staff rows, the commission rules and what they
// matched, the configured metrics, the daily breakdown and the period's totals.
import { useEffect, useMemo, useState } from "react";
import { useSettings } from "../settings/SettingsProvider";
import {
  loadStaffMetricConfigs,
  normalizeBundleRules,
  parseLeaderboardColumns,
  type StaffMetricConfig,
} from "../settings/staffPerformance";
import {
  buildLeaderboard,
  commissionRulesFromStock,
  commissionRulesFromTiles,
  matchBundleRules,
  matchCommissionRules,
  withoutBundleOverlap,
} from "./commission";
import { dailyBreakdown } from "./dailyBreakdown";
import { periodRange, type PeriodKey } from "./periods";
import type { StaffData } from "./useStaffData";

export function useLeaderboardFigures(shopId: string, data: StaffData, chosen: { key: PeriodKey; customStart: string; customEnd: string }) {
  const { key, customStart, customEnd } = chosen;
  const { settings: shopSettings } = useSettings();
  const settings = (shopSettings ?? {}) as Record<string, unknown>;
  const [metrics, setMetrics] = useState<{ list: StaffMetricConfig[]; error: string | null }>({ list: [], error: null });

  const period = useMemo(() => periodRange(key, new Date(), { customStart, customEnd }), [key, customStart, customEnd]);
  const commissionPeriod = useMemo(
    () => periodRange(key, new Date(), { weekStart: 0, customStart, customEnd }),
    [key, customStart, customEnd],
  );
  const { columns } = useMemo(() => parseLeaderboardColumns(settings.staff_leaderboard_columns), [settings.staff_leaderboard_columns]);
  const bundles = useMemo(() => normalizeBundleRules(settings.commission_bundle_rules), [settings.commission_bundle_rules]);

  useEffect(() => {
    let live = true;
    void loadStaffMetricConfigs(shopId).then((r) => {
      if (!live) return;
      if (r.ok) setMetrics({ list: r.value, error: null });
      else setMetrics({ list: [], error: metricError(r.error) });
    });
    return () => {
      live = false;
    };
  }, [shopId]);

  const rows = useMemo(() => buildLeaderboard(data.staff, data.repairs, data.transactions, columns, period), [data, columns, period]);

  const productRules = useMemo(
    () => withoutBundleOverlap([...commissionRulesFromTiles(data.tiles), ...commissionRulesFromStock(data.stock)], bundles, data.tiles),
    [data.tiles, data.stock, bundles],
  );
  const productMatches = useMemo(
    () => matchCommissionRules(productRules, data.tiles, data.repairs, data.transactions, commissionPeriod),
    [productRules, data, commissionPeriod],
  );
  const bundleMatches = useMemo(
    () => matchBundleRules(bundles, data.tiles, data.stock, data.repairs, data.transactions, commissionPeriod),
    [bundles, data, commissionPeriod],
  );
  const breakdown = useMemo(() => dailyBreakdown(data.transactions, data.dailySales, data.staff, period), [data, period]);

  const totals = rows.reduce(
    (t, r) => ({
      total: t.total + r.revenue.total,
      labour: t.labour + r.revenue.repair_labour,
      goods: t.goods + r.revenue.repair_accessories + r.revenue.retail,
    }),
    { total: 0, labour: 0, goods: 0 },
  );
  const repairsBooked = data.repairs.filter((r) => {
    const t = Date.parse(String(r.created_at ?? ""));
    return t >= period.start.getTime() && t <= period.end.getTime();
  }).length;

  return {
    period,
    commissionPeriod,
    columns,
    bundles,
    metrics,
    rows,
    productRules,
    productMatches,
    bundleMatches,
    breakdown,
    totals,
    repairsBooked,
  };
}

function metricError(message: string): string {
  if (/does not exist|staff_metric_configs/i.test(message)) return "Staff metrics table not set up — run migration 072 on Supabase.";
  if (/42501|policy|permission|denied/i.test(message)) return "Permission denied — sign in as shop owner, admin, or manager.";
  return message || "Could not load staff metrics";
}
