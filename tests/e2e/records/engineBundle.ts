// The analytics engine and the made-up busy shop as one script for the records benchmark's page.
import { computeStatsInsights } from "../../../web/analytics/insights";
import { computeSalesAnalytics } from "../../../web/analytics/salesAnalytics";
import { busyShop } from "../../../web/analytics/testing/busyShop";

(globalThis as unknown as Record<string, unknown>).recordsBench = { busyShop, computeSalesAnalytics, computeStatsInsights };
