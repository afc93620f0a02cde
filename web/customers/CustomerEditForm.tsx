// Editing a customer: names, contact details, extra contacts and address.
import type { Dispatch, SetStateAction } from "react";
import type { CustomerContact } from "../data/storage";
import type { Customer } from "./customerData";
import "./customers.css";

type Field = "first_name" | "last_name" | "mobile" | "email" | "company_name" | "address" | "city" | "postcode";

export function CustomerEditForm({
  edit,
  setEdit,
  onSave,
}: {
  edit: Customer;
  setEdit: Dispatch<SetStateAction<Customer | null>>;
  onSave: () => void;
}) {
  const setContact = (i: number, patch: Partial<CustomerContact>) =>
    setEdit((e) => (e ? { ...e, contacts: (e.contacts ?? []).map((c, j) => (j === i ? { ...c, ...patch } : c)) } : e));
  const field = (key: Field, label: string) => (
    <label key={key}>
      {label}
      <input
        value={String(edit[key] ?? "")}
        onChange={(e) => setEdit((c) => (c ? { ...c, [key]: key === "email" ? e.target.value.toLowerCase() : e.target.value } : c))}
      />
    </label>
  );
  return (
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
      <button onClick={onSave}> Save Changes</button>
      <button onClick={() => setEdit(null)}> Cancel</button>
    </div>
  );
}
