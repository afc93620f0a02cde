// A template's list of sections: each moved, switched on or off, aligned and placed, with the custom
// lines a section may carry.
import { useRef } from "react";
import { type Align, type ReceiptCustomLine, type ReceiptTemplateSection, type RowSlot } from "../../print/receiptTypes";
import {
  RECEIPT_CUSTOM_LINE_VARIABLES,
  addCustomLine,
  addLineSection,
  isPlainLine,
  isRemovableSection,
  moveSection,
  removeSection,
  sectionName,
  sectionRows,
  updateSection,
  type SectionPatch,
} from "../templateEditing";
import { NumberInput } from "./NumberInput";

const ALIGNS: [Align, string][] = [
  ["left", "Left"],
  ["center", "Center"],
  ["right", "Right"],
];

const ROW_SLOTS: [RowSlot, string][] = [
  ["full", "Own line"],
  ["left", "Col left"],
  ["center", "Col centre"],
  ["right", "Col right"],
];

/** The rows of a template: drag to reorder, eye to show or hide, size, alignment, row, bold, italic. */
export function SectionListEditor({
  sections,
  names,
  onChange,
}: {
  sections: ReceiptTemplateSection[];
  names: Record<string, string>;
  onChange: (next: ReceiptTemplateSection[]) => void;
}) {
  const dragged = useRef<string | null>(null);
  const patch = (id: string, p: SectionPatch) => onChange(updateSection(sections, id, p));
  return (
    <>
      <ol className="settings-sections" data-testid="section-list">
        {sectionRows(sections).map((s) => (
          <li
            key={s.id}
            data-section-id={s.id}
            draggable
            onDragStart={() => (dragged.current = s.id)}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.preventDefault();
              if (dragged.current && dragged.current !== s.id) onChange(moveSection(sections, dragged.current, s.id));
              dragged.current = null;
            }}
            style={{ opacity: s.enabled ? 1 : 0.5 }}
          >
            <span aria-hidden>⠿ </span>
            <button
              type="button"
              aria-pressed={s.enabled}
              aria-label={`${s.enabled ? "Hide" : "Show"} ${sectionName(names, s.type)}`}
              onClick={() => patch(s.id, { enabled: !s.enabled })}
            >
              {s.enabled ? "Hide" : "Show"}
            </button>{" "}
            <strong>{sectionName(names, s.type)}</strong>
            {!isPlainLine(s.type) && (
              <>
                {" "}
                <NumberInput
                  label="Size"
                  value={s.fontSize}
                  min={8}
                  max={28}
                  fallback={12}
                  onChange={(n) => patch(s.id, { fontSize: n })}
                />
                <select aria-label="Alignment" value={s.align ?? "left"} onChange={(e) => patch(s.id, { align: e.target.value as Align })}>
                  {ALIGNS.map(([v, t]) => (
                    <option key={v} value={v}>
                      {t}
                    </option>
                  ))}
                </select>
                <select aria-label="Row" value={s.rowSlot ?? "full"} onChange={(e) => patch(s.id, { rowSlot: e.target.value as RowSlot })}>
                  {ROW_SLOTS.map(([v, t]) => (
                    <option key={v} value={v}>
                      {t}
                    </option>
                  ))}
                </select>
                {s.rowSlot && s.rowSlot !== "full" && (
                  <NumberInput label="Row #" value={s.rowId} min={1} max={99} fallback={1} onChange={(n) => patch(s.id, { rowId: n })} />
                )}
                <label>
                  <input type="checkbox" checked={s.bold === true} onChange={(e) => patch(s.id, { bold: e.target.checked })} /> Bold
                </label>
                <label>
                  <input type="checkbox" checked={s.italic === true} onChange={(e) => patch(s.id, { italic: e.target.checked })} /> Italic
                </label>
              </>
            )}
            {isRemovableSection(s.type) && (
              <button type="button" title="Remove" onClick={() => onChange(removeSection(sections, s.id))}>
                ✕
              </button>
            )}
          </li>
        ))}
      </ol>
      <div className="settings-actions">
        <button type="button" onClick={() => onChange(addLineSection(sections, "spacer"))}>
          Add Blank Line
        </button>
        <button type="button" onClick={() => onChange(addLineSection(sections, "separator"))}>
          Add Dashed Line
        </button>
      </div>
    </>
  );
}

export function CustomLinesEditor({ lines, onChange }: { lines: ReceiptCustomLine[]; onChange: (next: ReceiptCustomLine[]) => void }) {
  const set = (i: number, p: Partial<ReceiptCustomLine>) => onChange(lines.map((l, j) => (j === i ? { ...l, ...p } : l)));
  return (
    <>
      <h4>Custom lines</h4>
      <small>{`Variables: ${RECEIPT_CUSTOM_LINE_VARIABLES.join(" ")}`}</small>
      {lines.map((l, i) => (
        <div key={i} className="settings-custom-line">
          <input
            type="checkbox"
            aria-label="Enabled"
            checked={l.enabled !== false}
            onChange={(e) => set(i, { enabled: e.target.checked })}
          />
          <input placeholder="Label (optional)" value={l.label ?? ""} onChange={(e) => set(i, { label: e.target.value })} />
          <input placeholder="Content with {{variables}}" value={l.content} onChange={(e) => set(i, { content: e.target.value })} />
          <NumberInput label="Size" value={l.fontSize} min={8} max={24} fallback={12} onChange={(n) => set(i, { fontSize: n })} />
          {(["left", "center", "right"] as const).map((a) => (
            <button key={a} type="button" aria-pressed={(l.align ?? "left") === a} onClick={() => set(i, { align: a })}>
              {a[0].toUpperCase()}
            </button>
          ))}
          <label>
            <input type="checkbox" checked={l.bold === true} onChange={(e) => set(i, { bold: e.target.checked })} /> B
          </label>
          <label>
            <input type="checkbox" checked={l.italic === true} onChange={(e) => set(i, { italic: e.target.checked })} /> I
          </label>
          <button type="button" title="Remove" onClick={() => onChange(lines.filter((_, j) => j !== i))}>
            ✕
          </button>
        </div>
      ))}
      <button type="button" onClick={() => onChange(addCustomLine(lines))}>
        Add Custom Line
      </button>
    </>
  );
}
