// The search box over every settings section; choosing a match opens its tab and section.
import { useEffect, useMemo, useRef, useState } from "react";
import { searchSettings, type SettingsSearchEntry } from "../settingsTabs";

export function SettingsSearch({ onChoose, hidden }: { onChoose: (entry: SettingsSearchEntry) => void; hidden: readonly string[] }) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const matches = useMemo(() => searchSettings(query, undefined, hidden), [query, hidden]);

  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  return (
    <div ref={box} className="settings-search">
      <input
        type="search"
        aria-label="Search settings"
        placeholder="Search settings… (receipt, repair ticket, drawer, PIN…)"
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
      />
      {query && (
        <button type="button" aria-label="Clear search" onClick={() => setQuery("")}>
          ×
        </button>
      )}
      {open && query.trim() && (
        <ul role="listbox" aria-label="Matching settings">
          {matches.length === 0 && <li>No matching settings</li>}
          {matches.map((m) => (
            <li key={m.id} role="option" aria-selected={false}>
              <button
                type="button"
                onClick={() => {
                  onChoose(m);
                  setQuery("");
                  setOpen(false);
                }}
              >
                {m.label} <small>{m.category}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
