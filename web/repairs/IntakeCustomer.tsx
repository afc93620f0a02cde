// The intake form's customer: finding one already on the system, the match on a
// typed mobile or e-mail, the name and contact fields, and the extra contacts
// the customer is reached by.
import { useEffect, useRef, useState } from "react";
import type { Customer } from "../customers/customerData";
import { capitalizePersonName } from "./deviceNames";
import {
  CONTACT_MATCH_DELAY_MS,
  CUSTOMER_SEARCH_DELAY_MS,
  NO_CUSTOMERS_TEXT,
  contactWorthMatching,
  fieldsFromCustomer,
  findCustomerByContact,
  linksAutomatically,
  loadKnownContacts,
  localCustomerHits,
  mergeContacts,
  settlePickedCustomer,
  withRemoteCustomerHits,
  type KnownContact,
} from "./intakeCustomers";
import type { RepairContact } from "./repairRecord";

type Fields = Record<string, unknown>;

export interface IntakeCustomerProps {
  shopId: string;
  form: Fields;
  isNew: boolean;
  set: (field: string, value: unknown) => void;
  setMany: (patch: Fields) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

const str = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

function useCustomerSearch(shopId: string, query: string) {
  const [hits, setHits] = useState<Customer[] | null>(null);
  const asked = useRef(0);
  useEffect(() => {
    const q = query.trim();
    if (!q) return setHits(null);
    const mine = ++asked.current;
    const timer = setTimeout(async () => {
      const local = await localCustomerHits(shopId, q);
      if (mine !== asked.current) return;
      setHits(local);
      const all = await withRemoteCustomerHits(shopId, q, local);
      // A newer query's answer wins over an older one's.
      if (mine === asked.current) setHits(all);
    }, CUSTOMER_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [shopId, query]);
  return hits;
}

export function IntakeCustomer({ shopId, form, isNew, set, setMany, show }: IntakeCustomerProps) {
  const [mode, setMode] = useState<"ask" | "search" | "form">(() =>
    isNew && !str(form.customer_id) && !str(form.customer_first_name) && !str(form.customer_last_name) ? "ask" : "form",
  );
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const hits = useCustomerSearch(shopId, mode === "search" ? query : "");
  const [match, setMatch] = useState<Customer | null>(null);
  const [known, setKnown] = useState<KnownContact[]>([]);
  const [hasCompany, setHasCompany] = useState(() => !!str(form.company_name));
  const contacts = (Array.isArray(form.repair_contacts) ? form.repair_contacts : []) as RepairContact[];
  const dismissed = useRef<string | null>(null);

  const pick = async (entry: Customer) => {
    const settled = await settlePickedCustomer(shopId, entry);
    if (!settled.ok) return show(settled.error, "error", 5000);
    const { patch, contacts: merged } = fieldsFromCustomer(settled.value, form);
    setMany({ ...patch, repair_contacts: merged });
    if (patch.company_name) setHasCompany(true);
    setMatch(null);
    setMode("form");
    setKnown(await loadKnownContacts(settled.value));
  };

  // A typed mobile or e-mail may belong to a customer already on the system.
  const mobile = str(form.mobile);
  const email = str(form.email);
  const linked = str(form.customer_id);
  useEffect(() => {
    if (!isNew || linked || !contactWorthMatching(mobile, email)) return setMatch(null);
    let alive = true;
    const timer = setTimeout(async () => {
      const found = await findCustomerByContact(shopId, mobile, email);
      if (alive) setMatch(found && found.id !== dismissed.current ? found : null);
    }, CONTACT_MATCH_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [shopId, isNew, linked, mobile, email]);

  const text = (field: string, label: string, extra: Partial<React.InputHTMLAttributes<HTMLInputElement>> = {}) => (
    <label className="intake-field">
      {label}
      <input value={str(form[field])} onChange={(e) => set(field, e.target.value)} {...extra} />
    </label>
  );
  const setContacts = (next: RepairContact[]) => set("repair_contacts", next);

  return (
    <fieldset>
      <legend>Customer</legend>
      {mode === "ask" && (
        <div className="intake-ask">
          <p>Is this customer already on the system?</p>
          <div className="intake-row">
            <button type="button" onClick={() => setMode("search")}>
              Yes — Search Existing
            </button>
            <button type="button" onClick={() => setMode("form")}>
              No — New Customer
            </button>
          </div>
        </div>
      )}
      {mode === "search" && (
        <div className="intake-customer-search">
          <input
            autoFocus
            type="search"
            aria-label="Search customers"
            placeholder="Name, mobile or e-mail…"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setHighlight(0);
            }}
            onKeyDown={(e) => {
              if (!hits?.length) return;
              if (e.key === "ArrowDown") setHighlight((h) => Math.min(hits.length - 1, h + 1));
              else if (e.key === "ArrowUp") setHighlight((h) => Math.max(0, h - 1));
              else if (e.key === "Enter") void pick(hits[highlight] ?? hits[0]);
              else return;
              e.preventDefault();
            }}
          />
          {hits && hits.length === 0 && <p className="repairs-sub">{NO_CUSTOMERS_TEXT}</p>}
          {hits && hits.length > 0 && (
            <ul className="intake-hits" role="listbox" aria-label="Customers found">
              {hits.map((c, i) => (
                <li key={c.id} role="option" aria-selected={i === highlight}>
                  <button type="button" onClick={() => void pick(c)}>
                    <strong>{`${str(c.first_name)} ${str(c.last_name)}`.trim() || str(c.name) || "Customer"}</strong>{" "}
                    <span className="repairs-sub">{[c.mobile, c.email, c.company_name].filter(Boolean).join(" · ")}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <button type="button" onClick={() => setMode("form")}>
            Enter details instead
          </button>
        </div>
      )}
      {text("customer_first_name", "First name", { onBlur: (e) => set("customer_first_name", capitalizePersonName(e.target.value)) })}
      {text("customer_last_name", "Last name", { onBlur: (e) => set("customer_last_name", capitalizePersonName(e.target.value)) })}
      {text("mobile", "Mobile", { inputMode: "tel" })}
      {text("email", "Email", { type: "email" })}
      {hasCompany ? (
        <div className="intake-row">
          {text("company_name", "Company name")}
          <button
            type="button"
            onClick={() => {
              set("company_name", "");
              setHasCompany(false);
            }}
          >
            Remove company
          </button>
        </div>
      ) : (
        <button type="button" onClick={() => setHasCompany(true)}>
          + Company name
        </button>
      )}
      {match && (
        <div className="intake-match" role="status">
          <strong>Existing Customer Found</strong>
          <div>
            {`${str(match.first_name)} ${str(match.last_name)}`.trim() || str(match.name)} · {str(match.mobile) || "—"} ·{" "}
            {str(match.email) || "—"}
          </div>
          {linksAutomatically(form, match) ? (
            <p>Name and contact match — this repair will link automatically on save.</p>
          ) : (
            <>
              <p>Contact matches but the name is different — tap Populate to link, or Different person to keep separate.</p>
              <button type="button" onClick={() => void pick(match)}>
                Populate Details
              </button>
              <button
                type="button"
                onClick={() => {
                  dismissed.current = match.id;
                  setMatch(null);
                  set("customer_id", null);
                  setKnown([]);
                }}
              >
                Different person
              </button>
            </>
          )}
        </div>
      )}
      <div className="intake-contacts" aria-label="Extra contacts">
        {contacts.map((c, i) => (
          <div key={i} className="intake-row">
            <select
              aria-label="Contact type"
              value={c.type}
              onChange={(e) =>
                setContacts(contacts.map((x, n) => (n === i ? { ...x, type: e.target.value === "email" ? "email" : "phone" } : x)))
              }
            >
              <option value="phone">Phone</option>
              <option value="email">Email</option>
            </select>
            <input
              aria-label="Contact label"
              placeholder="Work"
              value={c.label}
              onChange={(e) => setContacts(contacts.map((x, n) => (n === i ? { ...x, label: e.target.value } : x)))}
            />
            <input
              aria-label="Contact value"
              value={c.value}
              onChange={(e) =>
                setContacts(
                  contacts.map((x, n) =>
                    n === i ? { ...x, value: x.type === "email" ? e.target.value.toLowerCase() : e.target.value } : x,
                  ),
                )
              }
            />
            <button type="button" aria-label="Remove contact" onClick={() => setContacts(contacts.filter((_, n) => n !== i))}>
              ×
            </button>
          </div>
        ))}
        <div className="intake-row">
          <button type="button" onClick={() => setContacts([...contacts, { type: "phone", label: "", value: "" }])}>
            Add Contact
          </button>
          {known.length > 0 && (
            <select
              aria-label="Previous contacts"
              value=""
              onChange={(e) => {
                const chosen = known[Number(e.target.value)];
                if (chosen) setContacts(mergeContacts(contacts, [chosen], form.mobile, form.email));
              }}
            >
              <option value="">Choose from previous contacts…</option>
              {known.map((c, i) => (
                <option key={`${c.type}:${c.value}`} value={i}>
                  {c.label}: {c.value}
                </option>
              ))}
            </select>
          )}
        </div>
      </div>
    </fieldset>
  );
}
