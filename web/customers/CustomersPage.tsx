// The customers page: the shop's customers with search and sort, a customer's
// details, notes and repairs, editing, and the import and export of customer
// lists. The page holds the state that joins them; each part is drawn by the
// component named after it, and customerData does the work.
import { useEffect, useMemo, useRef, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { useSettings } from "../settings/SettingsProvider";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { narrowingFilter } from "../shared/narrowingSearch";
import { exportCustomers, loadLocalCustomer, searchWords, type Customer } from "./customerData";
import { crmIssueShown, loadCrmCustomers, NO_CRM, type CrmCustomer, type CrmState, type CustomerListRow, type SourceFilter } from "./crm";
import { CrmCustomerDetail } from "./CrmCustomerDetail";
import { CustomerDetail } from "./CustomerDetail";
import { CustomerImportDialog } from "./CustomerImportDialog";
import { CustomersTable } from "./CustomersTable";
import { useCustomerList } from "./useCustomerList";
import { useCustomerRows } from "./useCustomerRows";

const EXPORT_ROLES = new Set(["admin", "director"]);

export function CustomersPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const money = useShopMoney();
  const { settings } = useSettings();
  const list = useCustomerList(shopId, staff?.id);
  const [open, setOpen] = useState<Customer | null>(null);
  const [message, setMessage] = useState<{ text: string; tone: "ok" | "error" } | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const [crm, setCrm] = useState<CrmState>(NO_CRM);
  const [sourceFilter, setSourceFilter] = useState<SourceFilter>("All");
  const [crmOpen, setCrmOpen] = useState<CrmCustomer | null>(null);
  useEffect(() => {
    if (shopId) void loadCrmCustomers(shopId).then(setCrm);
  }, [shopId]);
  // Built and sorted once per list, source or order (a big shop's in slices); a search only filters the sorted rows.
  const sortedRows = useCustomerRows(list.customers, crm, sourceFilter, list.sort);
  // A narrower search looks only through the rows the last one kept.
  const [searchFilter] = useState(() => narrowingFilter((r: CustomerListRow) => r.searchText));
  const rows = useMemo(() => searchFilter(sortedRows, searchWords(list.search)), [searchFilter, sortedRows, list.search]);
  const posCount = useMemo(() => rows.filter((r) => r.source !== "crm").length, [rows]);
  const [query] = useSearchParams();
  const wanted = query.get("customer");
  const fromRepair = query.get("from_repair");
  const openRef = useRef<(c: Customer) => Promise<void>>(async () => undefined);

  // `?customer=` opens that customer: from the list, else this device's copy.
  useEffect(() => {
    if (!wanted || !shopId) return;
    void loadLocalCustomer(shopId, wanted).then((c) => c && openRef.current(c));
  }, [wanted, shopId]);

  if (!shopId) return <div className="panel">Choose a shop to see its customers.</div>;
  const canExport = EXPORT_ROLES.has(String(staff?.role ?? "").toLowerCase());

  openRef.current = async (c: Customer) => setOpen(c);
  // The open customer is read again first; the list follows behind it.
  const refreshOpen = async (id: string) => {
    const latest = await loadLocalCustomer(shopId, id);
    if (latest) setOpen(latest);
    void list.reload();
  };
  const exportAs = (format: "csv" | "json") => {
    const out = exportCustomers(list.matching(), format, shopId);
    downloadText(out.text, out.filename, format === "csv" ? "text/csv;charset=utf-8" : "application/json");
  };

  return (
    <div className="panel customers" data-testid="customers-page">
      <header>
        <h1>Customers</h1>
        <p>
          {rows.length} shown · {posCount} POS{crm.linked ? ` · ${rows.length - posCount} CRM` : ""}
        </p>
        {crmIssueShown(crm, auth?.activeShop?.crm_workspace_id) && (
          <span className="badge warn" title={crm.issue ?? undefined}>
            CRM sync issue — check Settings → Integrations
          </span>
        )}
        {canExport && (
          <div>
            <button onClick={() => exportAs("csv")}> CSV</button>
            <button onClick={() => exportAs("json")}> JSON</button>
            <button onClick={() => setImportOpen(true)}> Import</button>
          </div>
        )}
      </header>
      {message && (
        <div role="status" className={message.tone}>
          {message.text}
        </div>
      )}

      {importOpen && (
        <CustomerImportDialog
          shopId={shopId}
          onClose={() => setImportOpen(false)}
          onMessage={setMessage}
          onImporting={list.holdReloads}
          onImported={list.reload}
        />
      )}

      {crmOpen ? (
        <CrmCustomerDetail customer={crmOpen} onBack={() => setCrmOpen(null)} />
      ) : open ? (
        <CustomerDetail
          key={open.id}
          shopId={shopId}
          open={open}
          crm={crm}
          setCrm={setCrm}
          fromRepair={fromRepair}
          money={money}
          settings={settings}
          staffName={staff?.name}
          onBack={() => setOpen(null)}
          onChanged={refreshOpen}
          onMessage={setMessage}
        />
      ) : (
        <CustomersTable
          list={list}
          rows={rows}
          crm={crm}
          sourceFilter={sourceFilter}
          setSourceFilter={setSourceFilter}
          money={money}
          openRef={openRef}
          setCrmOpen={setCrmOpen}
        />
      )}
    </div>
  );
}
