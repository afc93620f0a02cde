// A customer of the shop opened from the list: who they are, their link to the
// CRM, their spend and visits, and the tabs of their details, notes and
// repair history; the edit form in place of the tabs while editing.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { stripTicketPrefix } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { alsoUsedOnRepairs, displayName, loadCustomerRepairs, saveCustomerEdits, type Customer, type CustomerRepair } from "./customerData";
import { syncCrmLink, type CrmState } from "./crm";
import { ViewInCrm } from "./CrmCustomerDetail";
import { CustomerEditForm } from "./CustomerEditForm";
import { CustomerNotes, CustomerNotesTab, dateOf } from "./CustomerNotesTab";

export function CustomerDetail(props: {
  shopId: string;
  open: Customer;
  crm: CrmState;
  setCrm: Dispatch<SetStateAction<CrmState>>;
  fromRepair: string | null;
  money: (n: number) => string;
  settings: ShopSettings | null | undefined;
  staffName: string | null | undefined;
  onBack: () => void;
  onChanged: (id: string) => Promise<void>;
  onMessage: (message: { text: string; tone: "ok" | "error" }) => void;
}) {
  const { shopId, open, crm, setCrm, fromRepair, money, settings, onBack, onChanged, onMessage } = props;
  const [tab, setTab] = useState<"details" | "notes" | "history">("details");
  const [repairs, setRepairs] = useState<CustomerRepair[]>([]);
  const [edit, setEdit] = useState<Customer | null>(null);
  useEffect(() => {
    let stale = false;
    void loadCustomerRepairs(shopId, open.id).then((found) => stale || setRepairs(found));
    return () => {
      stale = true;
    };
  }, [shopId, open.id]);

  const saveEdit = async () => {
    if (!edit) return;
    const result = await saveCustomerEdits(shopId, edit);
    if (!result.ok) return onMessage({ text: result.error, tone: "error" });
    setEdit(null);
    await onChanged(edit.id);
    onMessage({
      text: result.value.queued ? "Saved on this device — will sync when you are back online." : "Customer updated.",
      tone: "ok",
    });
    const synced = await syncCrmLink(shopId, edit.id);
    if (synced?.links) setCrm((c) => ({ ...c, links: synced.links! }));
    if (synced?.unlinked) setCrm((c) => ({ ...c, links: c.links.filter((l) => l.pos_customer_id !== edit.id) }));
  };

  return (
    <section className="customer-detail" aria-label="Customer">
      {fromRepair ? (
        <a href={`/repairs?view_repair=${encodeURIComponent(fromRepair)}`}>← Back to repair</a>
      ) : (
        <button onClick={onBack}>Back to list</button>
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
        <CustomerEditForm edit={edit} setEdit={setEdit} onSave={() => void saveEdit()} />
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
            <CustomerNotesTab
              shopId={shopId}
              open={open}
              repairs={repairs}
              staffName={props.staffName}
              onChanged={onChanged}
              onError={(text) => onMessage({ text, tone: "error" })}
            />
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
  );
}
