// The intake form's device: make and model offered in the shop's own spelling (a new spelling kept
// by "+ New make" becomes the shop's everywhere), colour, IMEI, serial number, the device lock and
// whether the device is with the shop.
import { useCallback, useMemo, useState } from "react";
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
import { offeredMakes, offeredModels, type IntakeForm as FormFields } from "./intakeSave";
import { PatternGrid } from "./PatternGrid";
import { LOCK_TYPE_LABELS, type Repair } from "./repairRecord";

const str = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

export interface AddedNames {
  makes: string[];
  models: string[];
}

/** A text field of the form. */
function IntakeText(props: {
  form: FormFields;
  field: string;
  label: string;
  set: (field: string, value: unknown) => void;
  extra?: Partial<React.InputHTMLAttributes<HTMLInputElement>>;
}) {
  return (
    <label className="intake-field">
      {props.label}
      <input value={str(props.form[props.field])} onChange={(e) => props.set(props.field, e.target.value)} {...props.extra} />
    </label>
  );
}

export function IntakeDevice(props: {
  id: string;
  shopId: string;
  repairs: Repair[];
  form: FormFields;
  added: AddedNames;
  onAdded: (added: AddedNames) => void;
  set: (field: string, value: unknown) => void;
  setMany: (patch: Record<string, unknown>) => void;
}) {
  const { shopId, repairs, form, added, set, setMany } = props;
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
  const pickMake = (make: string) => setMany({ device_make: make, device_model: canonicalModel(make, str(form.device_model)) });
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
      props.onAdded(kind === "make" ? { ...added, makes: [...added.makes, name] } : { ...added, models: [...added.models, name] });
    }
    if (kind === "make") pickMake(name);
    else set("device_model", name);
  };
  const lock = (str(form.lock_type) || "none") as keyof typeof LOCK_TYPE_LABELS;
  const text = (field: string, label: string, extra?: Partial<React.InputHTMLAttributes<HTMLInputElement>>) => (
    <IntakeText form={form} field={field} label={label} set={set} extra={extra} />
  );

  return (
    <fieldset id={props.id}>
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
  );
}
