// The intake form: books a device in or edits a repair. A new intake is kept
// as a draft while it is typed, so a closed form, a lock or another till can
// carry on with it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { movePendingPhotos } from "../data/storage";
import { getDeviceScreenLockSync, resolveScreenLockConfig } from "../settings/deviceScreenLock";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { getRepairStatuses } from "../settings/repairStatuses";
import { DEVICE_CHECKLIST_ITEMS } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { formatCurrency } from "../settings/formatting";
import { settingValue } from "../settings/settingsKeys";
import { canonicalColour, canonicalMake, canonicalModel } from "./deviceNames";
import { colourOptions, existingOption, groupOptions, makeAliases, makeUsage, modelAliases, modelUsage } from "./devicePicker";
import {
  displayMake,
  displayModel,
  rememberMakeDisplay,
  rememberModelDisplay,
  renameMakeEverywhere,
  renameModelEverywhere,
} from "./deviceUpkeep";
import { ColourPicker, NamePicker } from "./DevicePicker";
import { batchDevices, batchQuoted, deviceLine } from "./intakeBatch";
import { loadRepairTransactions, repairHistoryRows, type HistoryRow } from "./intakeHistory";
import { parseNoteEntries } from "./noteJournal";
import { RepairPhotos } from "./RepairPhotos";
import { IntakeCustomer } from "./IntakeCustomer";
import { customFieldRows, IntakeExtras, type CustomField } from "./IntakeExtras";
import { IntakeItems } from "./IntakeItems";
import { forgetOpenIntake, keepIntake, rememberOpenIntake, restoredFields, useIntakeHold, type KeptIntake } from "./intakeSession";
import { PatternGrid } from "./PatternGrid";
import "./intake.css";
import { offeredMakes, offeredModels, saveIntake, type IntakeForm as FormFields } from "./intakeSave";
import { hasDraftContent, newDraftId, type DraftSnapshot } from "./repairDrafts";
import {
  LOCK_TYPE_LABELS,
  shortTicket,
  shownLockType,
  warrantyDaysOf,
  type Repair,
  type RepairExtra,
  type RepairItem,
  type StaffRef,
} from "./repairRecord";

const AUTOSAVE_EVERY_MS = 2000;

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

export interface IntakeFormProps {
  shopId: string;
  settings: ShopSettings | null;
  staff: StaffRef;
  repairs: Repair[];
  /** The repair being edited, or null for a new intake. */
  editing: Repair | null;
  /** A draft to continue: its id and its snapshot. */
  draft: { id: string; fields: DraftSnapshot } | null;
  autoSave: (id: string, snapshot: DraftSnapshot) => void;
  deleteDraft: (id: string) => Promise<boolean>;
  onSaved: (repair: Repair, options: { anotherDevice: boolean; isNew: boolean }) => void;
  onClose: () => void;
  /** Tells the page which draft the open form writes, so that its clean-up spares it. */
  onDraftId?: (id: string | null) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
  /** Whether the signed-in user administers the shop (commission marks on extras). */
  isAdmin?: boolean;
  /** The form as it was kept before a screen lock (see `keptIntake`). */
  restored?: KeptIntake | null;
}

const str = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

export function IntakeForm({
  shopId,
  settings,
  staff,
  repairs,
  editing: editingAtOpen,
  draft,
  autoSave,
  deleteDraft,
  onSaved,
  onClose,
  onDraftId,
  show,
  isAdmin = false,
  restored,
}: IntakeFormProps) {
  // The repair this form edits; "Save & add another device" leaves it for a new device of its batch.
  const [editing, setEditing] = useState<Repair | null>(editingAtOpen);
  const [form, setForm] = useState<FormFields>(() =>
    restoredFields(
      editingAtOpen ? editFields(editingAtOpen) : { ...newIntakeFields(settings, staff), ...(draft?.fields ?? {}) },
      restored ?? null,
    ),
  );
  const screenLock = useScreenLock();
  const [batchId, setBatchId] = useState<string | null>(
    editingAtOpen && typeof editingAtOpen.intake_batch_id === "string" ? editingAtOpen.intake_batch_id : null,
  );
  const [saving, setSaving] = useState(false);
  const [added, setAdded] = useState<{ makes: string[]; models: string[] }>({ makes: [], models: [] });
  const [history, setHistory] = useState<HistoryRow[]>([]);
  const draftId = useRef<string | null>(draft?.id ?? restored?.draftId ?? null);
  // The id a new intake's photos are stored under: the draft's, which the saved repair keeps.
  const [photoId, setPhotoId] = useState<string>(() => draft?.id ?? restored?.draftId ?? newDraftId());
  const photoIdRef = useRef(photoId);
  photoIdRef.current = photoId;
  const lastHanded = useRef("");
  const formRef = useRef(form);
  formRef.current = form;
  const touched = useRef(!!draft || !!restored);

  const set = (field: string, value: unknown) => {
    touched.current = true;
    setForm((f) => ({ ...f, [field]: value }));
  };
  const setMany = (patch: Record<string, unknown>) => {
    touched.current = true;
    setForm((f) => ({ ...f, ...patch }));
  };

  // While the form is open no lock interrupts it, and its content outlives a lock.
  useIntakeHold(() => ({
    formOpen: true,
    editId: editing?.id ?? null,
    draftId: draftId.current ?? photoIdRef.current,
    form: formRef.current,
  }));

  // A new intake is kept as a draft from its first change, every two seconds.
  useEffect(() => {
    if (editing) return;
    const timer = setInterval(() => {
      if (!touched.current) return;
      const snapshot = formRef.current;
      if (!hasDraftContent(snapshot)) {
        if (draftId.current) void deleteDraft(draftId.current);
        draftId.current = null;
        lastHanded.current = "";
        return;
      }
      if (!draftId.current) {
        draftId.current = photoIdRef.current;
        onDraftId?.(draftId.current);
      }
      const json = JSON.stringify(snapshot);
      if (json === lastHanded.current) return;
      lastHanded.current = json;
      autoSave(draftId.current, snapshot);
    }, AUTOSAVE_EVERY_MS);
    return () => clearInterval(timer);
  }, [editing, autoSave, deleteDraft, onDraftId]);

  const close = () => {
    if (!editing && touched.current) {
      const snapshot = formRef.current;
      if (hasDraftContent(snapshot)) autoSave((draftId.current ??= photoIdRef.current), snapshot);
      else if (draftId.current) void deleteDraft(draftId.current);
    }
    keepIntake(null);
    forgetOpenIntake(shopId);
    onClose();
  };

  const save = async (anotherDevice: boolean) => {
    if (saving) return;
    setSaving(true);
    const id = editing ? null : (draftId.current ??= photoIdRef.current);
    const result = await saveIntake({
      shopId,
      form,
      editing,
      draftId: id,
      staff,
      settings,
      repairs,
      batchId,
      addAnotherDevice: anotherDevice,
      addedMakes: added.makes,
      addedModels: added.models,
    });
    setSaving(false);
    if (!result.ok) return show(result.error, "error", 5000);
    const { repair, batchId: batch, customerId } = result.value;
    if (id && repair.id !== id) await movePendingPhotos(shopId, "repair", id, repair.id);
    draftId.current = null;
    if (!editing || anotherDevice) setPhotoId(newDraftId());
    // The edited repair is saved; what the form holds next is a new device of the same batch.
    if (anotherDevice) setEditing(null);
    lastHanded.current = "";
    touched.current = false;
    if (anotherDevice) {
      setBatchId(batch);
      setForm((f) => nextDeviceFields(f, settings, staff, customerId));
      show("Device saved. Add another device or tap Save repair when finished.");
      document.getElementById(deviceSectionId)?.scrollIntoView?.({ block: "start" });
    } else {
      keepIntake(null);
      if (!editing) {
        // The saved repair stays the session's open intake until its after-save steps close.
        rememberOpenIntake(shopId, repair.id);
        screenLock.resetActivity();
      } else {
        const seconds = resolveScreenLockConfig(settings, getDeviceScreenLockSync()).screen_lock_after_repair_seconds;
        if (seconds > 0) screenLock.scheduleLock(seconds * 1000);
      }
    }
    onSaved(repair, { anotherDevice, isNew: !editing });
  };

  const deviceSectionId = `intake-device-${photoId}`;
  // Another saved device of the batch opens in the form; a new device being typed stays as its draft.
  const editBatchDevice = (r: Repair) => {
    if (!editing && touched.current && hasDraftContent(formRef.current))
      autoSave((draftId.current ??= photoIdRef.current), formRef.current);
    draftId.current = null;
    touched.current = false;
    lastHanded.current = "";
    setEditing(r);
    setForm(editFields(r));
  };
  // The offered names in the shop's own spelling; a new spelling kept by "+ New make" reads them again.
  const [spellings, setSpellings] = useState(0);
  const currentMake = str(form.device_make);
  const makes = useMemo(
    () => offeredMakes(repairs, added.makes).map((m) => displayMake(m, shopId)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `spellings` marks a stored spelling changed
    [repairs, added.makes, shopId, spellings],
  );
  const models = useMemo(
    () => offeredModels(currentMake, repairs, added.models).map((m) => displayModel(canonicalMake(currentMake), m, shopId)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as above
    [currentMake, repairs, added.models, shopId, spellings],
  );
  const makeGroups = useMemo(() => groupOptions(makes, makeUsage(repairs)), [makes, repairs]);
  const modelGroups = useMemo(() => groupOptions(models, modelUsage(repairs, currentMake)), [models, repairs, currentMake]);
  const colourGroups = useMemo(() => colourOptions(repairs), [repairs]);
  const modelAliasesOf = useCallback((o: string) => modelAliases(currentMake, o), [currentMake]);
  // Choosing a make reads the model typed so far as that make's.
  const pickMake = (make: string) => setMany({ device_make: make, device_model: canonicalModel(make, str(formRef.current.device_model)) });
  // "+ New make" / "+ New model": a name the list holds in another spelling becomes the shop's spelling of it,
  // on every stored repair too; any other name is offered on this form.
  const addName = async (kind: "make" | "model", name: string) => {
    const list = kind === "make" ? makes : models;
    const existing = existingOption(list, name);
    if (existing && existing !== name) {
      if (kind === "make") {
        rememberMakeDisplay(shopId, canonicalMake(existing), name);
        await renameMakeEverywhere(shopId, existing, name);
      } else {
        const make = canonicalMake(currentMake);
        rememberModelDisplay(shopId, make, canonicalModel(make, existing), name);
        await renameModelEverywhere(shopId, make, existing, name);
      }
      setSpellings((n) => n + 1);
    } else if (!existing) {
      setAdded((a) => (kind === "make" ? { ...a, makes: [...a.makes, name] } : { ...a, models: [...a.models, name] }));
    }
    if (kind === "make") pickMake(name);
    else set("device_model", name);
  };
  const batch = useMemo(() => batchDevices(repairs, batchId), [repairs, batchId]);
  const currency = String(settingValue(settings, "currency_code") || "GBP");

  // An edited repair shows its history with its payments.
  useEffect(() => {
    if (!editing) return;
    let alive = true;
    void loadRepairTransactions(shopId, editing.id).then((txs) => alive && setHistory(repairHistoryRows(editing, txs, settings)));
    return () => {
      alive = false;
    };
  }, [editing, shopId, settings]);
  const lock = (str(form.lock_type) || "none") as keyof typeof LOCK_TYPE_LABELS;
  const checklist = (form.intake_checklist ?? {}) as Record<string, string>;
  const text = (field: string, label: string, extra: Partial<React.InputHTMLAttributes<HTMLInputElement>> = {}) => (
    <label className="intake-field">
      {label}
      <input value={str(form[field])} onChange={(e) => set(field, e.target.value)} {...extra} />
    </label>
  );

  // A journal already written shows its entries; what is typed below joins it, stamped, on save.
  const journal = (field: string, pending: string) => {
    const entries = editing ? parseNoteEntries(form[field]) : [];
    if (!entries.length) return <textarea value={str(form[field])} onChange={(e) => set(field, e.target.value)} />;
    return (
      <>
        <ul className="intake-journal">
          {entries.map((e, i) => (
            <li key={i}>
              {e.time && <small>{`${e.time}${e.author ? ` (${e.author})` : ""}`}</small>} {e.text}
            </li>
          ))}
        </ul>
        <textarea
          aria-label={`Add to ${field === "technician_notes" ? "notes" : "issue"}`}
          value={str(form[pending])}
          onChange={(e) => set(pending, e.target.value)}
        />
      </>
    );
  };

  return (
    <div className="repairs-cover" role="dialog" aria-label={editing ? "Edit Repair" : "New Repair Intake"}>
      <form
        className="intake-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save(false);
        }}
      >
        <header className="repair-detail-head">
          <h2>{editing ? "Edit Repair" : "New Repair Intake"}</h2>
          <span className="repairs-sub">{str(form.staff_member) || staff.name || "No staff member"}</span>
          <button type="button" aria-label="Close" onClick={close}>
            ✕
          </button>
        </header>
        <IntakeCustomer shopId={shopId} form={form} isNew={!editing} set={set} setMany={setMany} show={show} />
        <fieldset id={deviceSectionId}>
          <legend>Device</legend>
          <NamePicker
            label="Make"
            value={str(form.device_make)}
            onType={(t) => set("device_make", t)}
            onPick={pickMake}
            groups={makeGroups}
            aliasesOf={makeAliases}
            createOnEnter
            onNew={(name) => void addName("make", name)}
          />
          <NamePicker
            label="Model"
            value={str(form.device_model)}
            onType={(t) => set("device_model", t)}
            onPick={(m) => set("device_model", m)}
            groups={modelGroups}
            aliasesOf={modelAliasesOf}
            createOnEnter={false}
            onNew={(name) => void addName("model", name)}
          />
          <ColourPicker value={str(form.colour)} onChange={(c) => set("colour", c)} groups={colourGroups} canonical={canonicalColour} />
          {text("imei", "IMEI")}
          {text("serial_number", "Serial Number")}
          <label className="intake-field">
            Device lock
            <select value={lock} onChange={(e) => set("lock_type", e.target.value)}>
              {Object.entries(LOCK_TYPE_LABELS).map(([k, label]) => (
                <option key={k} value={k}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          {(lock === "pin" || lock === "password") &&
            text("pin", lock === "pin" ? "PIN" : "Password", { type: "password", autoComplete: "off" })}
          {lock === "pattern" && <PatternGrid value={str(form.lock_pattern)} onChange={(p) => set("lock_pattern", p)} />}
          {form.lock_secret_masked === true && !str(form.pin) && !str(form.lock_pattern) && (
            <p className="repairs-sub">The device&apos;s PIN or pattern was not kept with the draft: enter it again.</p>
          )}
          <label className="intake-check">
            <input
              type="checkbox"
              checked={form.device_in_possession !== false}
              onChange={(e) => set("device_in_possession", e.target.checked)}
            />{" "}
            We have the device
          </label>
          <small className="repairs-sub">
            {form.device_in_possession !== false
              ? "Ticket will state the device is with us."
              : "Ticket will state we do not have the device yet."}
          </small>
        </fieldset>
        <fieldset>
          <legend>Job</legend>
          <label className="intake-field">
            Status
            <select value={str(form.status) || "intake"} onChange={(e) => set("status", e.target.value)}>
              {getRepairStatuses(settings).map((s) => (
                <option key={s.key} value={s.key}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <label className="intake-field">
            Customer reported issue
            {journal("customer_reported_issue", "pending_issue")}
          </label>
          <label className="intake-field">
            Technician notes
            {journal("technician_notes", "pending_note")}
          </label>
          <label className="intake-field">
            Warranty Period (days)
            <input
              inputMode="numeric"
              value={form.warranty_period_days === null ? "" : str(form.warranty_period_days)}
              onChange={(e) =>
                set("warranty_period_days", e.target.value.replace(/\D/g, "") === "" ? null : Number(e.target.value.replace(/\D/g, "")))
              }
              onBlur={() => form.warranty_period_days === null && set("warranty_period_days", warrantyDaysOf({}, settings))}
            />
          </label>
        </fieldset>
        <fieldset>
          <legend>Intake checklist</legend>
          <label className="intake-check">
            <input
              type="checkbox"
              checked={form.master_untested === true}
              onChange={(e) => {
                set("master_untested", e.target.checked);
                if (e.target.checked) set("intake_checklist", Object.fromEntries(DEVICE_CHECKLIST_ITEMS.map((i) => [i.key, "UNTESTED"])));
              }}
            />{" "}
            Master &quot;Untested&quot; Toggle
          </label>
          <small className="repairs-sub">
            {form.master_untested === true
              ? "All checklist items set to UNTESTED. Disable to set individually."
              : "Individual checklist items can be set below."}
          </small>
          {form.master_untested !== true &&
            DEVICE_CHECKLIST_ITEMS.map((item) => (
              <label key={item.key} className="intake-field">
                {item.label}
                <select
                  value={checklist[item.key] ?? "UNTESTED"}
                  onChange={(e) => set("intake_checklist", { ...checklist, [item.key]: e.target.value })}
                >
                  {["UNTESTED", "PASS", "FAIL", "N/A"].map((v) => (
                    <option key={v} value={v}>
                      {v}
                    </option>
                  ))}
                </select>
              </label>
            ))}
        </fieldset>
        <IntakeItems
          shopId={shopId}
          settings={settings}
          staff={staff}
          items={(Array.isArray(form.repair_items) ? form.repair_items : []) as RepairItem[]}
          quote={form.quoted_price}
          scanning={!saving}
          onItems={(items) => set("repair_items", items)}
          onQuote={(q) => set("quoted_price", q)}
          show={show}
        />
        <IntakeExtras
          settings={settings}
          staff={staff}
          isAdmin={isAdmin}
          extras={(form.extras && typeof form.extras === "object" ? form.extras : {}) as Record<string, RepairExtra>}
          customFields={(Array.isArray(form.custom_fields) ? form.custom_fields : []) as CustomField[]}
          bookingStaff={str(form.staff_member)}
          onExtras={(extras) => set("extras", extras)}
          onCustomFields={(rows) => set("custom_fields", rows)}
        />
        {!editing && <RepairPhotos shopId={shopId} repairId={photoId} onMessage={(message, tone) => show(message, tone ?? "info", 4000)} />}
        {editing && history.length > 0 && (
          <section className="intake-history" aria-label="Repair History">
            <h3>Repair History</h3>
            <dl>
              {history.map((row) => (
                <div key={row.label}>
                  <dt>{row.label}</dt>
                  <dd>{row.text}</dd>
                </div>
              ))}
            </dl>
          </section>
        )}
        {batchId && batch.length > 0 && (
          <section className="intake-batch" aria-label="Devices in this intake">
            <h3>Devices in this intake ({batch.length})</h3>
            <ul>
              {batch.map((r, i) => (
                <li key={r.id}>
                  {deviceLine(r, i)} · {shortTicket(r.ticket_number)} · {formatCurrency(Number(r.quoted_price) || 0, currency)}{" "}
                  {editing?.id !== r.id && (
                    <button type="button" disabled={saving} onClick={() => editBatchDevice(r)}>
                      Edit
                    </button>
                  )}
                </li>
              ))}
            </ul>
            <p>Total quoted: {formatCurrency(batchQuoted(batch, form), currency)}</p>
          </section>
        )}
        <footer className="repair-detail-actions">
          <button type="submit" disabled={saving}>
            {batchId && !editing ? "Save & finish intake" : "Save"}
          </button>
          <button type="button" disabled={saving} onClick={() => void save(true)}>
            Save &amp; add another device
          </button>
        </footer>
      </form>
    </div>
  );
}
