// The intake's device pickers: a text box over a list of the shop's most used
// choices and the rest, filtered as one types (aliases too), with Enter taking
// the match; the make and model pickers add a full name with "+ New make" /
// "+ New model", the colour picker takes one colour or two.
import { useId, useMemo, useRef, useState } from "react";
import { colourSwatch } from "./deviceNames";
import { colourEnterChoice, enterChoice, filterColours, filterOptions, noMatchHint, type PickerGroups } from "./devicePicker";

interface ComboProps {
  label: string;
  value: string;
  onType: (text: string) => void;
  onPick: (option: string) => void;
  groups: PickerGroups;
  filter: (options: readonly string[], typed: string) => string[];
  /** What Enter takes from the text, the options shown and the highlighted one. */
  enter: (typed: string, shown: readonly string[], highlighted: string | null) => string | null;
  swatches?: boolean;
  /** Shown under the list when the text matches nothing. */
  noMatch?: (typed: string) => string | null;
  /** Headings of the two groups. */
  restHeading: string;
}

function Combo({ label, value, onType, onPick, groups, filter, enter, swatches, noMatch, restHeading }: ComboProps) {
  const id = useId();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const box = useRef<HTMLInputElement>(null);
  // The list filters only once something is typed into it; opening it shows everything.
  const [filtering, setFiltering] = useState(false);
  const typed = filtering ? value : "";
  const frequent = useMemo(() => filter(groups.frequent, typed), [filter, groups.frequent, typed]);
  const rest = useMemo(() => filter(groups.rest, typed), [filter, groups.rest, typed]);
  const shown = useMemo(() => [...frequent, ...rest], [frequent, rest]);
  const highlighted = open && shown.length ? shown[Math.min(active, shown.length - 1)] : null;
  const hint = open && filtering && value.trim() && shown.length === 0 ? (noMatch?.(value) ?? null) : null;

  const pick = (option: string) => {
    onPick(option);
    setOpen(false);
    setFiltering(false);
  };
  const row = (o: string) => {
    const index = shown.indexOf(o);
    return (
      <li
        key={o}
        id={`${id}-${index}`}
        role="option"
        aria-selected={o === highlighted}
        onMouseDown={(e) => {
          // Taken before the box loses focus.
          e.preventDefault();
          pick(o);
        }}
        onMouseEnter={() => setActive(index)}
      >
        {swatches && <span className="device-swatch" style={{ background: colourSwatch(o) }} aria-hidden="true" />}
        {o}
      </li>
    );
  };

  return (
    <div className="device-combo">
      <label className="intake-field">
        {label}
        <span className="device-combo-box">
          {swatches && value.trim() && <span className="device-swatch" style={{ background: colourSwatch(value) }} aria-hidden="true" />}
          <input
            ref={box}
            role="combobox"
            aria-expanded={open}
            aria-controls={`${id}-list`}
            aria-autocomplete="list"
            aria-activedescendant={highlighted ? `${id}-${shown.indexOf(highlighted)}` : undefined}
            autoComplete="off"
            value={value}
            onFocus={() => setOpen(true)}
            onBlur={() => {
              setOpen(false);
              setFiltering(false);
            }}
            onChange={(e) => {
              onType(e.target.value);
              setFiltering(true);
              setActive(0);
              setOpen(true);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown" || e.key === "ArrowUp") {
                e.preventDefault();
                if (!open) return setOpen(true);
                const step = e.key === "ArrowDown" ? 1 : -1;
                setActive((a) => (shown.length ? (Math.min(a, shown.length - 1) + step + shown.length) % shown.length : 0));
              } else if (e.key === "Enter") {
                // Enter in a picker picks; it never saves the whole form.
                e.preventDefault();
                const choice = enter(filtering ? value : "", shown, highlighted);
                if (choice) pick(choice);
              } else if (e.key === "Escape" && open) {
                e.preventDefault();
                setOpen(false);
              }
            }}
          />
        </span>
      </label>
      {open && (shown.length > 0 || hint) && (
        <ul className="device-list" id={`${id}-list`} role="listbox" aria-label="Suggestions">
          {frequent.length > 0 && (
            <li role="presentation" className="device-list-head">
              Most used
            </li>
          )}
          {frequent.map(row)}
          {rest.length > 0 && frequent.length > 0 && (
            <li role="presentation" className="device-list-head">
              {restHeading}
            </li>
          )}
          {rest.map(row)}
          {hint && (
            <li role="presentation" className="device-list-hint">
              {hint}
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

export interface NamePickerProps {
  label: "Make" | "Model";
  value: string;
  onType: (text: string) => void;
  onPick: (option: string) => void;
  groups: PickerGroups;
  aliasesOf: (option: string) => readonly string[];
  /** The make picker takes a typed make on Enter; the model picker only what it lists. */
  createOnEnter: boolean;
  /** "+ New make" / "+ New model" with the full name typed. */
  onNew: (fullName: string) => void;
}

export function NamePicker({ label, value, onType, onPick, groups, aliasesOf, createOnEnter, onNew }: NamePickerProps) {
  const [asking, setAsking] = useState(false);
  const [fullName, setFullName] = useState("");
  const filter = useMemo(() => (options: readonly string[], typed: string) => filterOptions(options, typed, aliasesOf), [aliasesOf]);
  const enter = useMemo(
    () => (typed: string, shown: readonly string[], highlighted: string | null) => enterChoice(typed, shown, highlighted, createOnEnter),
    [createOnEnter],
  );
  const noun = label === "Make" ? "make" : "model";
  const done = () => {
    const name = fullName.trim().replace(/\s+/g, " ");
    if (name) onNew(name);
    setAsking(false);
  };
  return (
    <div className="device-picker">
      <Combo
        label={label}
        value={value}
        onType={onType}
        onPick={onPick}
        groups={groups}
        filter={filter}
        enter={enter}
        restHeading={label === "Make" ? "All makes" : "All models"}
      />
      {asking ? (
        <div className="device-new" role="group" aria-label={`New ${noun}`}>
          <label className="intake-field">
            Full name
            <input
              autoFocus
              value={fullName}
              onChange={(e) => setFullName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  done();
                } else if (e.key === "Escape") {
                  e.preventDefault();
                  setAsking(false);
                }
              }}
            />
          </label>
          <button type="button" onClick={done}>
            Add
          </button>
          <button type="button" onClick={() => setAsking(false)}>
            Cancel
          </button>
        </div>
      ) : (
        <button
          type="button"
          className="device-new-button"
          onClick={() => {
            setFullName(value.trim());
            setAsking(true);
          }}
        >
          + New {noun}
        </button>
      )}
    </div>
  );
}

export interface ColourPickerProps {
  value: string;
  onChange: (value: string) => void;
  groups: PickerGroups;
  canonical: (text: string) => string;
}

const splitPair = (value: string): [string, string] => {
  const [a = "", b = ""] = value.split("/");
  return [a, b];
};

export function ColourPicker({ value, onChange, groups, canonical }: ColourPickerProps) {
  const [pair, setPair] = useState(() => value.includes("/"));
  const [first, second] = splitPair(value);
  const enter = useMemo(
    () => (typed: string, shown: readonly string[], highlighted: string | null) => colourEnterChoice(typed, shown, highlighted) || null,
    [],
  );
  const noMatch = (typed: string) => (typed.trim() ? noMatchHint(typed) : null);
  const joined = (a: string, b: string) => (b.trim() ? `${a}/${b}` : a);
  const combo = (label: string, shownValue: string, set: (text: string) => void, take: (c: string) => void) => (
    <Combo
      label={label}
      value={shownValue}
      onType={set}
      onPick={take}
      groups={groups}
      filter={filterColours}
      enter={enter}
      swatches
      noMatch={noMatch}
      restHeading="All colours"
    />
  );
  return (
    <div className="device-picker device-colour">
      <div role="radiogroup" aria-label="Colours" className="device-colour-mode">
        <label>
          <input
            type="radio"
            checked={!pair}
            onChange={() => {
              setPair(false);
              onChange(canonical(first));
            }}
          />{" "}
          Single
        </label>
        <label>
          <input type="radio" checked={pair} onChange={() => setPair(true)} /> Two colours
        </label>
        <button type="button" onClick={() => onChange("")} disabled={!value}>
          Clear
        </button>
      </div>
      {pair ? (
        <>
          {combo(
            "First colour",
            first,
            (t) => onChange(joined(t, second)),
            (c) => onChange(canonical(joined(c, second))),
          )}
          {combo(
            "Second colour",
            second,
            (t) => onChange(`${first}/${t}`),
            (c) => onChange(canonical(`${first || c}/${c}`)),
          )}
        </>
      ) : (
        combo("Colour", value, onChange, (c) => onChange(canonical(c)))
      )}
    </div>
  );
}
