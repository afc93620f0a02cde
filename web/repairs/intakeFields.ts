// The fields the intake form starts from: a new intake, the next device of a batch, a stored repair.
import { DEVICE_CHECKLIST_ITEMS } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { customFieldRows } from "./IntakeExtras";
import type { IntakeForm as FormFields } from "./intakeSave";
import { shownLockType, warrantyDaysOf, type Repair, type StaffRef } from "./repairRecord";

export function newIntakeFields(settings: ShopSettings | null, staff: StaffRef): FormFields {
  return {
    customer_first_name: "",
    customer_last_name: "",
    mobile: "",
    email: "",
    device_make: "",
    device_model: "",
    colour: "",
    imei: "",
    serial_number: "",
    status: "intake",
    staff_member: staff.name ?? "",
    staff_id: staff.id ?? "",
    quoted_price: 0,
    final_price: 0,
    master_untested: true,
    device_in_possession: true,
    intake_checklist: Object.fromEntries(DEVICE_CHECKLIST_ITEMS.map((i) => [i.key, "UNTESTED"])),
    custom_metadata: {},
    extras: {},
    repair_items: [],
    pin: "",
    lock_pattern: "",
    lock_type: "none",
    warranty_period_days: warrantyDaysOf({}, settings),
    customer_reported_issue: "",
    technician_notes: "",
    repair_contacts: [],
    custom_fields: [],
  };
}

/** The fields of the device a "Save & add another device" clears; the customer stays. */
export function nextDeviceFields(form: FormFields, settings: ShopSettings | null, staff: StaffRef, customerId: string | null): FormFields {
  return {
    ...newIntakeFields(settings, staff),
    customer_first_name: form.customer_first_name,
    customer_last_name: form.customer_last_name,
    mobile: form.mobile,
    email: form.email,
    company_name: form.company_name,
    repair_contacts: form.repair_contacts,
    customer_id: customerId,
  };
}

/** A stored repair as the form edits it: its lock shown by type, its custom metadata as rows. */
export function editFields(repair: Repair): FormFields {
  return { ...repair, lock_type: shownLockType(repair), custom_fields: customFieldRows(repair.custom_metadata) };
}
