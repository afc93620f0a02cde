// A customer of the CRM only, shown read-only, and the way to their page in
// the CRM application.
import { openExternalUrl } from "../bridge/externalUrl";
import { CRM_APP_URL } from "../data/config";
import { crmCustomerPage, type CrmCustomer } from "./crm";

export function CrmCustomerDetail({ customer, onBack }: { customer: CrmCustomer; onBack: () => void }) {
  return (
    <section className="customer-detail" aria-label="CRM customer">
      {customer.business_name && <div>{customer.business_name}</div>}
      <h2>
        {customer.contact_name || customer.business_name || "Unknown"} <span className="badge">CRM</span>
      </h2>
      <p>CRM customer · read-only in POS</p>
      <ViewInCrm crmId={customer.id} />
      <button onClick={onBack}>Back to list</button>
      <p>{customer.mobile || customer.landline}</p>
      <p>{customer.email}</p>
      <p>{[customer.address, customer.address_postcode].filter(Boolean).join(", ")}</p>
      <p>This customer exists in Halvorine CRM only. Open CRM to edit details, notes, and telecom records.</p>
    </section>
  );
}

export /** " View in CRM": the customer's page in the CRM application, in a new window. */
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
