// The search page: the shop-wide search on a page of its own.
import "./dashboard.css";
import { GlobalSearch } from "./GlobalSearch";

export function SearchPage() {
  return (
    <div className="search-page" data-testid="search-page">
      <h1>Global Search</h1>
      <GlobalSearch autoFocus />
    </div>
  );
}
