// The supplier field: names the shop already uses, or any new one.
import { useEffect, useRef, useState } from "react";
import { loadSupplierNames } from "./suppliers";

const SUPPLIER_DEBOUNCE_MS = 150;

export function SupplierCombobox(props: { shopId: string; value: string; onChange: (name: string) => void; placeholder?: string }) {
  const [open, setOpen] = useState(false);
  const [names, setNames] = useState<string[]>([]);
  const asked = useRef(0);
  const typed = props.value.trim();

  useEffect(() => {
    if (!open) return;
    const n = ++asked.current;
    const timer = setTimeout(
      () => {
        void loadSupplierNames(props.shopId, typed).then((list) => {
          if (n === asked.current) setNames(list);
        });
      },
      typed ? SUPPLIER_DEBOUNCE_MS : 0,
    );
    return () => clearTimeout(timer);
  }, [open, typed, props.shopId]);

  const choose = (name: string) => {
    props.onChange(name);
    setOpen(false);
  };

  return (
    <div className="editor-combobox">
      <input
        aria-label="Supplier"
        role="combobox"
        aria-expanded={open}
        value={props.value}
        placeholder={props.placeholder}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onChange={(e) => {
          props.onChange(e.target.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            choose(props.value.trim());
          } else if (e.key === "Escape") setOpen(false);
        }}
      />
      {open && (
        <ul className="editor-options" role="listbox">
          {names.map((n) => (
            <li key={n} role="option" aria-selected={n === props.value}>
              <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => choose(n)}>
                {n}
              </button>
            </li>
          ))}
          {typed && names.length === 0 && <li className="editor-hint">{`No existing suppliers match. Press Enter to use "${typed}".`}</li>}
        </ul>
      )}
    </div>
  );
}
