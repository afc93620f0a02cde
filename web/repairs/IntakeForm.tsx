// The intake form: books a device in or edits a repair. A new intake is kept
// as a draft while it is typed, so a closed form, a lock or another till can
// carry on with it.
import { useMemo, useState } from "react";
import { movePendingPhotos } from "../data/storage";
import { getDeviceScreenLockSync, resolveScreenLockConfig } from "../settings/deviceScreenLock";
import { useScreenLock } from "../locks/ScreenLockProvider";
import type { ShopSettings } from "../settings/settingsKeys";
import { settingValue } from "../settings/settingsKeys";
import { batchDevices } from "./intakeBatch";
import { IntakeBatchList } from "./IntakeBatchList";
import { IntakeDevice } from "./IntakeDevice";
import { IntakeJob } from "./IntakeJob";
import { IntakeRepairHistory } from "./IntakeRepairHistory";
import { RepairPhotos } from "./RepairPhotos";
import { IntakeCustomer } from "./IntakeCustomer";
import { IntakeExtras, type CustomField } from "./IntakeExtras";
import { IntakeItems } from "./IntakeItems";
import { forgetOpenIntake, keepIntake, rememberOpenIntake, restoredFields, type KeptIntake } from "./intakeSession";
import "./intake.css";
import { saveIntake, type IntakeForm as FormFields } from "./intakeSave";
import { hasDraftContent, newDraftId, type DraftSnapshot } from "./repairDrafts";
import { editFields, newIntakeFields, nextDeviceFields } from "./intakeFields";
import { useIntakeDraft } from "./useIntakeDraft";
import { type Repair, type RepairExtra, type RepairItem, type StaffRef } from "./repairRecord";

interface IntakeFormProps {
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
  const { draftId, photoId, setPhotoId, photoIdRef, lastHanded, formRef, touched, finished, set, setMany } = useIntakeDraft({
    form,
    setForm,
    editing,
    draft,
    restored,
    autoSave,
    deleteDraft,
    onDraftId,
  });

  const close = () => {
    if (!editing && touched.current) {
      const snapshot = formRef.current;
      if (hasDraftContent(snapshot)) autoSave((draftId.current ??= photoIdRef.current), snapshot);
      else if (draftId.current) void deleteDraft(draftId.current);
    }
    finished.current = true;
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
      finished.current = true;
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
  const batch = useMemo(() => batchDevices(repairs, batchId), [repairs, batchId]);
  const currency = String(settingValue(settings, "currency_code") || "GBP");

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
        <IntakeDevice
          id={deviceSectionId}
          shopId={shopId}
          repairs={repairs}
          form={form}
          added={added}
          onAdded={setAdded}
          set={set}
          setMany={setMany}
        />
        <IntakeJob form={form} settings={settings} editing={!!editing} set={set} />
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
        {editing && <IntakeRepairHistory shopId={shopId} repair={editing} settings={settings} />}
        {batchId && batch.length > 0 && (
          <IntakeBatchList
            shopId={shopId}
            settings={settings}
            batch={batch}
            form={form}
            editingId={editing?.id ?? null}
            disabled={saving}
            currency={currency}
            onEdit={editBatchDevice}
            show={show}
          />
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
