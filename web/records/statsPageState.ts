// What the statistics page keeps across visits (the period, the tab, the open categories, the
// sold-line search, the insights tab's choices), and the order of a category's children.
import type { Granularity } from "../analytics/insights";
import { type StatsPeriodKey } from "../analytics/periods";
import type { CategoryNode, SoldLineSort } from "../analytics/salesAnalytics";

/** The insights tab's choices: the search, how many to rank, what and by which figure, the chart's step. */
export interface InsightsControls {
  query: string;
  topN: number;
  view: "categories" | "products";
  metric: "gross" | "profit" | "units";
  granularity: Granularity;
  product: string | null;
}

export interface StatsPageState {
  dateRange: StatsPeriodKey;
  customStart: string;
  customEnd: string;
  statsTab: "overview" | "insights";
  expandedCategories: string[];
  scrollY: number;
  childSort: ChildSort;
  childSortDir: "asc" | "desc";
  itemQuery: string;
  itemCategory: string;
  itemFolder: string;
  itemSort: SoldLineSort;
  itemSortDir: "asc" | "desc";
  insights?: InsightsControls;
}

export type ChildSort = "name" | "datetime" | "units" | "gross" | "cost" | "profit";

export const DEFAULT_STATE: StatsPageState = {
  dateRange: "today",
  customStart: "",
  customEnd: "",
  statsTab: "overview",
  expandedCategories: [],
  scrollY: 0,
  childSort: "datetime",
  childSortDir: "desc",
  itemQuery: "",
  itemCategory: "",
  itemFolder: "",
  itemSort: "time",
  itemSortDir: "desc",
};

export const SOLD_SORTS: { label: string; sort: SoldLineSort; dir: "asc" | "desc" }[] = [
  { label: "Newest", sort: "time", dir: "desc" },
  { label: "Oldest", sort: "time", dir: "asc" },
  { label: "Highest value", sort: "value", dir: "desc" },
  { label: "Lowest value", sort: "value", dir: "asc" },
  { label: "Name A–Z", sort: "name", dir: "asc" },
  { label: "Name Z–A", sort: "name", dir: "desc" },
];

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function sortChildren(nodes: CategoryNode[], by: ChildSort, dir: "asc" | "desc"): CategoryNode[] {
  const f = dir === "asc" ? 1 : -1;
  const t = (n: CategoryNode) => Date.parse(n.lastSoldAt ?? "") || 0;
  const key = (a: CategoryNode, b: CategoryNode) => {
    switch (by) {
      case "name":
        return a.category.localeCompare(b.category, "en-GB");
      case "datetime":
        return t(a) - t(b);
      default:
        return a[by] - b[by];
    }
  };
  return [...nodes].sort((a, b) => f * key(a, b) || f * (t(a) - t(b)));
}
