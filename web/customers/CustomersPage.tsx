// The customers page: the shop's customers with search and sort, a customer's
// details, notes and repairs, editing, and the import and export of customer
// lists. The page holds state and draws it; customerData does the work.
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent } from "react";
import { useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { openExternalUrl } from "../bridge/externalUrl";
import { CRM_APP_URL } from "../data/config";
import { useCurrentStaff } from "../auth/currentStaff";
import { stripTicketPrefix } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { narrowingFilter } from "../shared/narrowingSearch";
import { WindowedTable } from "../shared/WindowedTable";
import {
  addCustomerNote,
  alsoUsedOnRepairs,
  customerImportTemplate,
  displayName,
  exportCustomers,
  importCustomers,
  loadCustomerRepairs,
  loadLocalCustomer,
  saveAllCustomerNotes,
  saveCustomerEdits,
  searchWords,
  sortCustomers,
  validateCustomerImport,
  type Customer,
  type CustomerContact,
  type CustomerRepair,
  type CustomerSort,
  type ImportCheck,
} from "./customerData";
import {
  buildCustomerRows,
  crmCustomerPage,
  crmIssueShown,
  loadCrmCustomers,
  NO_CRM,
  syncCrmLink,
  type CrmCustomer,
  type CrmState,
  type CustomerListRow,
  type SourceFilter,
} from "./crm";
import { customerNoteLines } from "./customerNotes";
import { useCustomerList } from "./useCustomerList";

const EXPORT_ROLES = new Set(["admin", "director"]);
const HEADINGS: [CustomerSort["column"] | null, string][] = [
  ["name", "Name"],
  [null, "Contact"],
  ["repair_count", "Repairs"],
  ["total_spend", "Total Spend"],
  ["last_visit", "Last Visit"],
];

// Name (the rest), contact, repairs, total spend, last visit.
const COLUMN_WIDTHS = [null, "32%", "11%", "14%", "13%"];

const dateOf = (iso: unknown) => (iso ? new Date(String(iso)).toLocaleDateString("en-GB") : "—");

export function CustomersPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const money = useShopMoney();
  const { settings } = useSettings();
  const list = useCustomerList(shopId, staff?.id);
  const [open, setOpen] = useState<Customer | null>(null);
  const [tab, setTab] = useState<"details" | "notes" | "history">("details");
  const [repairs, setRepairs] = useState<CustomerRepair[]>([]);
  const [edit, setEdit] = useState<Customer | null>(null);
  const [note, setNote] = useState("");
  // The text of "Edit All" while it is open.
  const [notesDraft, setNotesDraft] = useState<string | null>(null);
  const [message, setMessage] = useState<{ text: string; tone: "ok" | "error" } | null>(null);
  const [importCheck, setImportCheck] = useState<ImportCheck | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [crm, setCrm] = useState<CrmState>(NO_CRM);
  const [sourceFilter, setSourceFilter] = useState<SourceFilter>("All");
  const [crmOpen, setCrmOpen] = useState<CrmCustomer | null>(null);
  useEffect(() => {
    if (shopId) void loadCrmCustomers(shopId).then(setCrm);
  }, [shopId]);
  // Built and sorted once per list, source or order; a search only filters the sorted rows.
  const sortedRows = useMemo(
    () => sortCustomers(buildCustomerRows(list.customers, crm, sourceFilter), list.sort),
    [list.customers, crm, sourceFilter, list.sort],
  );
  // A narrower search looks only through the rows the last one kept.
  const [searchFilter] = useState(() => narrowingFilter((r: CustomerListRow) => r.searchText));
  const rows = useMemo(() => searchFilter(sortedRows, searchWords(list.search)), [searchFilter, sortedRows, list.search]);
  const posCount = rows.filter((r) => r.source !== "crm").length;
  const fileInput = useRef<HTMLInputElement>(null);
  const [query] = useSearchParams();
  const wanted = query.get("customer");
  const fromRepair = query.get("from_repair");
  const openRef = useRef<(c: Customer) => Promise<void>>(async () => undefined);

  // `?customer=` opens that customer: from the list, else this device's copy.
  useEffect(() => {
    if (!wanted || !shopId) return;
    void loadLocalCustomer(shopId, wanted).then((c) => c && openRef.current(c));
  }, [wanted, shopId]);

  // Only the rows in view are drawn, and a row only when the list or the money format changes.
  const renderRow = useCallback(
    (r: CustomerListRow) => (
      <tr key={r.key} onClick={() => (r.posCustomer ? void openRef.current(r.posCustomer) : setCrmOpen(r.crmCustomer))}>
        <td title={r.name}>
          {r.name} <span className="badge">{r.source === "both" ? "POS · CRM" : r.source.toUpperCase()}</span>
          {r.source !== "pos" && r.company_name ? <div>{r.company_name}</div> : null}
        </td>
        <td title={[r.mobile, r.email].filter(Boolean).join(" · ") || undefined}>
          {r.mobile || "—"}
          {r.email ? <div>{r.email}</div> : null}
        </td>
        <td>{r.source === "crm" ? "—" : r.repair_count}</td>
        <td>{r.source === "crm" ? "—" : money(r.total_spend)}</td>
        <td>{dateOf(r.last_visit)}</td>
      </tr>
    ),
    [money],
  );
  const { sort, sortBy } = list;
  const tableHead = useMemo(
    () => (
      <tr>
        {HEADINGS.map(([column, label]) => (
          <th key={label}>
            {column ? (
              <button onClick={() => sortBy(column)}>
                {label} {sort.column !== column ? "↕" : sort.ascending ? "↑" : "↓"}
              </button>
            ) : (
              label
            )}
          </th>
        ))}
      </tr>
    ),
    [sort, sortBy],
  );
  const resetKey = useMemo(() => JSON.stringify([list.search, sourceFilter, sort]), [list.search, sourceFilter, sort]);

  if (!shopId) return <div className="panel">Choose a shop to see its customers.</div>;
  const canExport = EXPORT_ROLES.has(String(staff?.role ?? "").toLowerCase());

  const openCustomer = async (c: Customer) => {
    setOpen(c);
    setEdit(null);
    setNotesDraft(null);
    setTab("details");
    setRepairs(await loadCustomerRepairs(shopId, c.id));
  };
  openRef.current = openCustomer;
  const refreshOpen = async (id: string) => {
    await list.reload();
    const latest = await loadLocalCustomer(shopId, id);
    if (latest) setOpen(latest);
  };

  const saveEdit = async () => {
    if (!edit) return;
    const result = await saveCustomerEdits(shopId, edit);
    if (!result.ok) return setMessage({ text: result.error, tone: "error" });
    setEdit(null);
    setMessage({
      text: result.value.queued ? "Saved on this device — will sync when you are back online." : "Customer updated.",
      tone: "ok",
    });
    await refreshOpen(edit.id);
    const synced = await syncCrmLink(shopId, edit.id);
    if (synced?.links) setCrm((c) => ({ ...c, links: synced.links! }));
    if (synced?.unlinked) setCrm((c) => ({ ...c, links: c.links.filter((l) => l.pos_customer_id !== edit.id) }));
  };
  const addNote = async () => {
    if (!open || !note.trim()) return;
    setBusy(true);
    const result = await addCustomerNote(shopId, open, note, staff?.name);
    setBusy(false);
    if (!result.ok) return setMessage({ text: result.error, tone: "error" });
    setNote("");
    await refreshOpen(open.id);
  };

  const saveAllNotes = async () => {
    if (!open || notesDraft === null) return;
    setBusy(true);
    const result = await saveAllCustomerNotes(shopId, open.id, notesDraft);
    setBusy(false);
    if (!result.ok) return setMessage({ text: result.error, tone: "error" });
    setNotesDraft(null);
    await refreshOpen(open.id);
  };

  const onImportFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    setImportCheck(validateCustomerImport(file.name, await file.text()));
  };
  const runImport = async () => {
    if (!importCheck || importCheck.errors.length) return;
    setBusy(true);
    const result = await importCustomers(shopId, importCheck.records);
    setBusy(false);
    if (!result.ok) return setMessage({ text: result.error, tone: "error" });
    setImportOpen(false);
    setImportCheck(null);
    setMessage({
      text: `Imported ${result.value.count} customers${result.value.queued ? " on this device — they will sync when you are back online" : ""}.`,
      tone: "ok",
    });
    await list.reload();
  };

  const setContact = (i: number, patch: Partial<CustomerContact>) =>
    setEdit((e) => (e ? { ...e, contacts: (e.contacts ?? []).map((c, j) => (j === i ? { ...c, ...patch } : c)) } : e));
  const field = (
    key: "first_name" | "last_name" | "mobile" | "email" | "company_name" | "address" | "city" | "postcode",
    label: string,
  ) => (
    <label key={key}>
      {label}
      <input
        value={String(edit?.[key] ?? "")}
        onChange={(e) => setEdit((c) => (c ? { ...c, [key]: key === "email" ? e.target.value.toLowerCase() : e.target.value } : c))}
      />
    </label>
  );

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
            <button
              onClick={() => {
                const out = exportCustomers(list.matching(), "csv", shopId);
                downloadText(out.text, out.filename, "text/csv;charset=utf-8");
              }}
            >
              {" "}
              CSV
            </button>
            <button
              onClick={() => {
                const out = exportCustomers(list.matching(), "json", shopId);
                downloadText(out.text, out.filename, "application/json");
              }}
            >
              {" "}
              JSON
            </button>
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
        <div role="dialog" aria-label="Import Customers">
          <h2>Import Customers</h2>
          <button onClick={() => downloadText(customerImportTemplate(), "customer-import-template.csv", "text/csv;charset=utf-8")}>
            {" "}
            Download CSV Template
          </button>
          <p>Required: first_name, last_name. Optional: mobile, email, address, city, postcode.</p>
          <label>
            Upload CSV or JSON{" "}
            <input ref={fileInput} type="file" accept=".csv,.json" onChange={(e) => void onImportFile(e)} data-testid="customer-import" />
          </label>
          {importCheck && importCheck.errors.length > 0 && (
            <div>
              <h3>Validation Errors</h3>
              <ul>
                {importCheck.errors.map((e) => (
                  <li key={e}>{e}</li>
                ))}
              </ul>
            </div>
          )}
          {importCheck && importCheck.records.length > 0 && (
            <table aria-label="Import preview">
              <caption>Preview (first {Math.min(5, importCheck.records.length)} rows)</caption>
              <thead>
                <tr>
                  <th>First Name</th>
                  <th>Last Name</th>
                  <th>Mobile</th>
                  <th>Email</th>
                </tr>
              </thead>
              <tbody>
                {importCheck.records.slice(0, 5).map((r, i) => (
                  <tr key={i}>
                    <td>{r.first_name}</td>
                    <td>{r.last_name}</td>
                    <td>{r.mobile}</td>
                    <td>{r.email}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <button disabled={busy || !importCheck || importCheck.errors.length > 0} onClick={() => void runImport()}>
            {busy ? "Importing…" : "Import Customers"}
          </button>
          <button
            onClick={() => {
              setImportOpen(false);
              setImportCheck(null);
            }}
          >
            Cancel
          </button>
        </div>
      )}

      {crmOpen ? (
        <section className="customer-detail" aria-label="CRM customer">
          {crmOpen.business_name && <div>{crmOpen.business_name}</div>}
          <h2>
            {crmOpen.contact_name || crmOpen.business_name || "Unknown"} <span className="badge">CRM</span>
          </h2>
          <p>CRM customer · read-only in POS</p>
          <ViewInCrm crmId={crmOpen.id} />
          <button onClick={() => setCrmOpen(null)}>Back to list</button>
          <p>{crmOpen.mobile || crmOpen.landline}</p>
          <p>{crmOpen.email}</p>
          <p>{[crmOpen.address, crmOpen.address_postcode].filter(Boolean).join(", ")}</p>
          <p>This customer exists in Halvorine CRM only. Open CRM to edit details, notes, and telecom records.</p>
        </section>
      ) : open ? (
        <section className="customer-detail" aria-label="Customer">
          {fromRepair ? (
            <a href={`/repairs?view_repair=${encodeURIComponent(fromRepair)}`}>← Back to repair</a>
          ) : (
            <button onClick={() => setOpen(null)}>Back to list</button>
          )}
          {open.company_name && <div>{open.company_name}</div>}
          <h2>
            {displayName(open)} <span className="badge">POS</span>
          </h2>
          <p>Customer since {dateOf(open.created_at)}</p>
          {crm.links.some((l) => l.pos_customer_id === open.id) && (
            <p>
              Also in Halvorine CRM{" "}
              <button
                onClick={async () => {
                  const answer = await syncCrmLink(shopId, open.id, true);
                  if (answer) setCrm((c) => ({ ...c, links: answer.links ?? c.links.filter((l) => l.pos_customer_id !== open.id) }));
                }}
              >
                Unlink
              </button>{" "}
              <ViewInCrm crmId={crm.links.find((l) => l.pos_customer_id === open.id)!.crm_customer_id} />
            </p>
          )}
          <p>
            Total Spend {money(Number(open.total_spend) || 0)} · Repairs {open.repair_count ?? 0} · Last Visit {dateOf(open.last_visit)}
          </p>
          {!edit && <button onClick={() => setEdit({ ...open, contacts: [...(open.contacts ?? [])] })}> Edit</button>}
          {edit ? (
            <div className="customer-edit">
              {field("first_name", "First Name")}
              {field("last_name", "Last Name")}
              {field("mobile", "Mobile")}
              {field("email", "Email")}
              {field("company_name", "Company Name")}
              <fieldset>
                <legend>Additional Contacts</legend>
                {(edit.contacts ?? []).map((c, i) => (
                  <div key={i}>
                    <select value={c.type} onChange={(e) => setContact(i, { type: e.target.value as CustomerContact["type"] })}>
                      <option value="phone">Phone</option>
                      <option value="email">Email</option>
                    </select>
                    <input placeholder="Label (e.g. Work)" value={c.label} onChange={(e) => setContact(i, { label: e.target.value })} />
                    <input placeholder="Value" value={c.value} onChange={(e) => setContact(i, { value: e.target.value })} />
                    <button onClick={() => setEdit({ ...edit, contacts: (edit.contacts ?? []).filter((_, j) => j !== i) })}>Remove</button>
                  </div>
                ))}
                <button onClick={() => setEdit({ ...edit, contacts: [...(edit.contacts ?? []), { type: "phone", label: "", value: "" }] })}>
                  {" "}
                  Add Contact
                </button>
              </fieldset>
              {field("address", "Address")}
              {field("city", "City")}
              {field("postcode", "Postcode")}
              <button onClick={() => void saveEdit()}> Save Changes</button>
              <button onClick={() => setEdit(null)}> Cancel</button>
            </div>
          ) : (
            <>
              <div role="tablist">
                <button role="tab" aria-selected={tab === "details"} onClick={() => setTab("details")}>
                  Details
                </button>
                <button role="tab" aria-selected={tab === "notes"} onClick={() => setTab("notes")}>
                  All Notes
                </button>
                <button role="tab" aria-selected={tab === "history"} onClick={() => setTab("history")}>
                  Repair History
                </button>
              </div>
              {tab === "details" && (
                <div>
                  <h3>Contacts</h3>
                  {open.mobile || open.email || (open.contacts ?? []).length ? (
                    <>
                      {open.mobile && <p>Mobile: {open.mobile}</p>}
                      {open.email && <p>Email: {open.email}</p>}
                      {(open.contacts ?? [])
                        .filter((c) => c.value !== open.mobile && c.value !== open.email)
                        .map((c) => (
                          <p key={`${c.label}${c.value}`}>
                            {c.label}: {c.value}
                          </p>
                        ))}
                    </>
                  ) : (
                    <p>No contacts on record.</p>
                  )}
                  <p>{[open.address, open.city, open.postcode].filter(Boolean).join(", ") || "No address"}</p>
                  {alsoUsedOnRepairs(open, repairs).length > 0 && (
                    <div>
                      <h3>Also used on repairs</h3>
                      {alsoUsedOnRepairs(open, repairs).map((v) => (
                        <p key={v}>{v}</p>
                      ))}
                    </div>
                  )}
                  <h3>Customer Notes</h3>
                  <CustomerNotes notes={open.notes} />
                </div>
              )}
              {tab === "notes" && (
                <div>
                  <h3>
                    Customer Notes{" "}
                    {notesDraft === null && (
                      <button type="button" onClick={() => setNotesDraft(String(open.notes ?? ""))}>
                        Edit All
                      </button>
                    )}
                  </h3>
                  {notesDraft !== null ? (
                    <div className="customer-notes-edit">
                      <textarea
                        aria-label="Edit all notes…"
                        placeholder="Edit all notes…"
                        rows={8}
                        value={notesDraft}
                        onChange={(e) => setNotesDraft(e.target.value)}
                      />
                      <button disabled={busy} onClick={() => void saveAllNotes()}>
                        {busy ? "Saving…" : "Save"}
                      </button>
                      <button disabled={busy} onClick={() => setNotesDraft(null)}>
                        Cancel
                      </button>
                    </div>
                  ) : (
                    <CustomerNotes notes={open.notes} />
                  )}
                  <input
                    aria-label="Add a customer note…"
                    placeholder="Add a customer note…"
                    value={note}
                    onChange={(e) => setNote(e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") void addNote();
                    }}
                  />
                  <button disabled={busy} onClick={() => void addNote()}>
                    {busy ? "Adding…" : " Add"}
                  </button>
                  <h3> Customer Issues</h3>
                  {repairs.filter((r) => r.customer_reported_issue).length === 0 ? (
                    <p>No customer issues on record.</p>
                  ) : (
                    repairs
                      .filter((r) => r.customer_reported_issue)
                      .map((r) => (
                        <p key={r.id}>
                          <a href={`/repairs?ticket=${encodeURIComponent(String(r.ticket_number ?? ""))}`}>
                            {stripTicketPrefix(r.ticket_number)}
                          </a>{" "}
                          {dateOf(r.created_at)} {r.device_make} {r.device_model}: {r.customer_reported_issue}
                        </p>
                      ))
                  )}
                  <h3> Repair Notes</h3>
                  {repairs.filter((r) => r.technician_notes).length === 0 ? (
                    <p>No repair notes on record.</p>
                  ) : (
                    repairs
                      .filter((r) => r.technician_notes)
                      .map((r) => (
                        <p key={r.id}>
                          {stripTicketPrefix(r.ticket_number)}: {r.technician_notes}
                        </p>
                      ))
                  )}
                </div>
              )}
              {tab === "history" && (
                <div>
                  {repairs.length === 0 ? (
                    <p>No repairs on record.</p>
                  ) : (
                    repairs.map((r) => (
                      <div key={r.id}>
                        <b>
                          {r.device_make} {r.device_model}
                        </b>{" "}
                        {stripTicketPrefix(r.ticket_number)} · {getRepairStatusLabel(r.status, settings)} · {dateOf(r.created_at)}{" "}
                        {money(Number(r.final_price ?? r.quoted_price ?? 0) || 0)}{" "}
                        <a href={`/repairs?ticket=${encodeURIComponent(String(r.ticket_number ?? ""))}`}>View</a>
                      </div>
                    ))
                  )}
                </div>
              )}
            </>
          )}
        </section>
      ) : (
        <>
          {crm.linked && (
            <select aria-label="Source" value={sourceFilter} onChange={(e) => setSourceFilter(e.target.value as SourceFilter)}>
              <option>All</option>
              <option>POS</option>
              <option>CRM</option>
            </select>
          )}
          <input
            type="search"
            aria-label="Search customers"
            placeholder="Search by name, phone or e-mail…"
            value={list.typed}
            onChange={(e) => list.setTyped(e.target.value)}
          />
          <WindowedTable
            className="customers-table"
            rows={list.loading ? [] : rows}
            renderRow={renderRow}
            head={tableHead}
            emptyText={list.loading ? "Loading..." : "No customers found."}
            rowHeight={44}
            resetKey={resetKey}
            query={list.search}
            columns={5}
            columnWidths={COLUMN_WIDTHS}
          />
        </>
      )}
    </div>
  );
}

/** The notes entry by entry: time, author and text where a line carries them, else the line as written. */
function CustomerNotes({ notes }: { notes: unknown }) {
  const lines = customerNoteLines(notes);
  if (!lines.length) return <p>No customer notes on record.</p>;
  return (
    <ul className="customer-notes">
      {lines.map((l, i) =>
        l.kind === "entry" ? (
          <li key={i}>
            <span className="muted">{l.time}</span> <strong>{l.author}</strong> {l.text}
          </li>
        ) : (
          <li key={i} className="plain">
            {l.text}
          </li>
        ),
      )}
    </ul>
  );
}

/** " View in CRM": the customer's page in the CRM application, in a new window. */
function ViewInCrm({ crmId }: { crmId: string }) {
  const page = crmCustomerPage(CRM_APP_URL, crmId);
  return (
    <button
      type="button"
      disabled={!page}
      title={page ? undefined : "The CRM application's address is not set for this build."}
      onClick={() => page && void openExternalUrl(page)}
    >
      {" "}
      View in CRM
    </button>
  );
}
