// The console's tab follows the address: read at mount, on back and forward and on every push or
// replace; choosing a tab pushes a new entry without scrolling.
import { useCallback } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { tabFromSearch, type AdminTab } from "./adminRules";

export function useAdminTab(): [AdminTab, (tab: AdminTab) => void] {
  const location = useLocation();
  const navigate = useNavigate();
  const choose = useCallback((tab: AdminTab) => navigate(`/admin?tab=${tab}`, { preventScrollReset: true }), [navigate]);
  return [tabFromSearch(location.search), choose];
}
