// The receipt and repair ticket template editors of Settings → Documents, each with a live preview
// drawn by the same HTML renderer the print dialog uses. Both edit the settings form and are saved
// with the tab's save buttons.
import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { REPAIR_ITEMS_QTY_POSITIONS } from "../../print/receiptTemplates";
import { TICKET_SECTION_NAMES } from "../../print/sectionNames";
import { RECEIPT_WIDTH_DOTS, paperOf } from "../../print/receiptTypes";
import {
  DEFAULT_PROMO_MESSAGE,
  FONT_FAMILIES,
  RECEIPT_SECTION_NAMES,
  fontFamilyChoice,
  previewHtml,
  previewReceiptData,
  previewTicketData,
  receiptEditorSections,
  storedCustomLineList,
  templateSetting,
  ticketEditorSections,
} from "../templateEditing";
import { SaveButton } from "./fields";
import { NumberInput } from "./NumberInput";
import type { SettingsFormState } from "./useSettingsForm";
import { CustomLinesEditor, SectionListEditor } from "./SectionListEditor";

/** A panel that opens on demand; its content is drawn only while it is open. */
export function Collapsible({
  id,
  title,
  children,
  open: initial = false,
}: {
  id: string;
  title: string;
  children: ReactNode;
  open?: boolean;
}) {
  const [open, setOpen] = useState(initial);
  return (
    <details id={id} className="panel settings-section" open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>
        <h3 style={{ display: "inline" }}>{title}</h3>
      </summary>
      {open && <section aria-label={title}>{children}</section>}
    </details>
  );
}

/** The frame of a live preview; the thermal view is as high as its content, re-measured after each change. */
function PreviewFrame({ html, width, testId, minHeight = 300 }: { html: string; width: number; testId: string; minHeight?: number }) {
  const ref = useRef<HTMLIFrameElement>(null);
  const [height, setHeight] = useState(minHeight);
  useEffect(() => {
    const timer = setTimeout(() => {
      const body = ref.current?.contentDocument?.body;
      if (body) setHeight(Math.max(minHeight, body.scrollHeight + 8));
    }, 50);
    return () => clearTimeout(timer);
  }, [html, minHeight]);
  return (
    <iframe
      ref={ref}
      title="Live preview"
      data-testid={testId}
      srcDoc={html}
      sandbox="allow-same-origin"
      style={{ width, height, border: "1px solid #ccc", background: "#fff" }}
      onLoad={(e) => {
        const body = e.currentTarget.contentDocument?.body;
        if (body) setHeight(Math.max(minHeight, body.scrollHeight + 8));
      }}
    />
  );
}

type FontKeys = { family: string; header: string; title: string; body: string; footer: string };

function Typography({ state, keys, fallbackKeys }: { state: SettingsFormState; keys: FontKeys; fallbackKeys?: FontKeys }) {
  const id = useId();
  const read = (k: keyof FontKeys) => {
    const own = state.form[keys[k]];
    return own ?? (fallbackKeys ? state.form[fallbackKeys[k]] : undefined);
  };
  const family = fontFamilyChoice(read("family"));
  const known = FONT_FAMILIES.some(([v]) => v === family);
  const size = (k: "header" | "title" | "body" | "footer", label: string, fallback: number) => {
    const v = read(k);
    return (
      <NumberInput
        label={label}
        value={typeof v === "number" ? v : undefined}
        min={8}
        max={24}
        fallback={fallback}
        onChange={(n) => state.setField(keys[k], n)}
      />
    );
  };
  return (
    <>
      <h4>Font &amp; typography</h4>
      <label htmlFor={id}>Font family</label>
      <select id={id} value={family} onChange={(e) => state.setField(keys.family, e.target.value)}>
        {!known && <option value={family}>{family}</option>}
        {FONT_FAMILIES.map(([v, t]) => (
          <option key={v} value={v}>
            {t}
          </option>
        ))}
      </select>
      {size("header", "Header Size (px)", 15)}
      {size("title", "Title Size (px)", 14)}
      {size("body", "Body Size (px)", 12)}
      {size("footer", "Footer Size (px)", 11)}
    </>
  );
}

const RECEIPT_FONT_KEYS: FontKeys = {
  family: "receipt_font_family",
  header: "receipt_font_size_header",
  title: "receipt_font_size_title",
  body: "receipt_font_size_body",
  footer: "receipt_font_size_footer",
};
const TICKET_FONT_KEYS: FontKeys = {
  family: "repair_ticket_font_family",
  header: "repair_ticket_font_size_header",
  title: "repair_ticket_font_size_title",
  body: "repair_ticket_font_size_body",
  footer: "repair_ticket_font_size_footer",
};

const PROMO_POSITIONS = [
  ["before_items", "Before items"],
  ["after_items", "After items"],
  ["after_totals", "After totals"],
  ["after_footer", "After footer"],
] as const;

const paperDots = (state: SettingsFormState) => RECEIPT_WIDTH_DOTS[paperOf(state.form.thermal_printer_width)];

export function ReceiptTemplateEditor({ state }: { state: SettingsFormState }) {
  const sections = useMemo(() => receiptEditorSections(state.form.receipt_template), [state.form.receipt_template]);
  const html = useMemo(() => previewHtml(previewReceiptData(state.form)), [state.form]);
  const promoId = useId();
  const positionId = useId();
  const pad = (key: string, label: string) => (
    <NumberInput
      label={label}
      value={typeof state.form[key] === "number" ? (state.form[key] as number) : undefined}
      min={0}
      max={24}
      fallback={4}
      onChange={(n) => state.setField(key, n)}
    />
  );
  return (
    <Collapsible id="settings-doc-receipt-template" title="Receipt Template Editor">
      <h4>Live preview</h4>
      <PreviewFrame html={html} width={paperDots(state)} testId="receipt-preview" />
      <Typography state={state} keys={RECEIPT_FONT_KEYS} />
      <h4>Receipt padding (px)</h4>
      {pad("receipt_padding_top", "Top")}
      {pad("receipt_padding_bottom", "Bottom")}
      {pad("receipt_padding_left", "Left")}
      {pad("receipt_padding_right", "Right")}
      <small>Applied on all sides of the printed receipt.</small>
      <h4>Promo / discount on receipt</h4>
      <label htmlFor={promoId}>Default receipt message</label>
      <input
        id={promoId}
        placeholder={DEFAULT_PROMO_MESSAGE}
        value={String(state.form.receipt_promo_default_message ?? "")}
        onChange={(e) => state.setField("receipt_promo_default_message", e.target.value)}
      />
      <label htmlFor={positionId}>Default position on receipt</label>
      <select
        id={positionId}
        value={String(state.form.receipt_promo_default_position ?? "after_totals")}
        onChange={(e) => state.setField("receipt_promo_default_position", e.target.value)}
      >
        {PROMO_POSITIONS.map(([v, t]) => (
          <option key={v} value={v}>
            {t}
          </option>
        ))}
      </select>
      <h4>Receipt sections</h4>
      <SectionListEditor
        sections={sections}
        names={RECEIPT_SECTION_NAMES}
        onChange={(next) => state.setField("receipt_template", templateSetting(next))}
      />
      <CustomLinesEditor
        lines={storedCustomLineList(state.form.receipt_custom_lines)}
        onChange={(next) => state.setField("receipt_custom_lines", next)}
      />
      <SaveButton state={state} label="Save Receipt Template" />
    </Collapsible>
  );
}

export function TicketTemplateEditor({ state }: { state: SettingsFormState }) {
  const sections = useMemo(() => ticketEditorSections(state.form.repair_ticket_template), [state.form.repair_ticket_template]);
  const [view, setView] = useState<"thermal" | "document">(state.form.repair_preview_layout === "document" ? "document" : "thermal");
  const [noteShown, setNoteShown] = useState(true);
  const paper = state.form.repair_document_paper_size === "Letter" ? "Letter" : "A4";
  const html = useMemo(() => previewHtml(previewTicketData(state.form), view, paper), [state.form, view, paper]);
  const termsId = useId();
  const qty = String(state.form.repair_ticket_items_qty_position ?? "left");
  return (
    <Collapsible id="settings-doc-repair-template" title="Repair Ticket Template Editor">
      <h4>Live preview</h4>
      <div className="settings-actions" role="tablist">
        <button type="button" role="tab" aria-selected={view === "thermal"} onClick={() => setView("thermal")}>
          Thermal receipt
        </button>
        <button type="button" role="tab" aria-selected={view === "document"} onClick={() => setView("document")}>
          {`Office (${paper === "Letter" ? "US Letter" : "A4"})`}
        </button>
      </div>
      <PreviewFrame html={html} width={view === "thermal" ? paperDots(state) : 720} minHeight={200} testId="ticket-preview" />
      {noteShown && (
        <p className="settings-note">
          <strong>Browser Print Dialog</strong> — when a ticket goes to an office printer, the browser asks which printer to use.{" "}
          <button type="button" onClick={() => setNoteShown(false)}>
            Dismiss
          </button>
        </p>
      )}
      <Typography state={state} keys={TICKET_FONT_KEYS} fallbackKeys={RECEIPT_FONT_KEYS} />
      <h4>Repair items layout</h4>
      {REPAIR_ITEMS_QTY_POSITIONS.map((p) => (
        <label key={p.value} className="settings-field">
          <input
            type="radio"
            name="repair-qty-position"
            checked={qty === p.value}
            onChange={() => state.setField("repair_ticket_items_qty_position", p.value)}
          />{" "}
          {p.label} <small>{p.description}</small>
        </label>
      ))}
      <label>
        <input
          type="checkbox"
          checked={state.form.repair_ticket_items_show_headers === true}
          onChange={(e) => state.setField("repair_ticket_items_show_headers", e.target.checked)}
        />{" "}
        Show Qty / Item / Price column headers
      </label>
      <h4>Ticket sections</h4>
      <SectionListEditor
        sections={sections}
        names={TICKET_SECTION_NAMES}
        onChange={(next) => state.setField("repair_ticket_template", templateSetting(next))}
      />
      <h4>Terms &amp; conditions</h4>
      <label htmlFor={termsId}>Terms &amp; conditions</label>
      <textarea
        id={termsId}
        rows={4}
        placeholder="Enter your shop's terms and conditions for repairs..."
        value={String(state.form.repair_ticket_terms ?? "")}
        onChange={(e) => state.setField("repair_ticket_terms", e.target.value)}
      />
      <CustomLinesEditor
        lines={storedCustomLineList(state.form.repair_ticket_custom_lines)}
        onChange={(next) => state.setField("repair_ticket_custom_lines", next)}
      />
      <SaveButton state={state} label="Save Ticket Template" />
    </Collapsible>
  );
}
