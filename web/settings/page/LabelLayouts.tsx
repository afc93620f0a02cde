/**
 * Settings → Documents → Thermal Label Layouts: the shop's product barcode label and repair sticker,
 * kept on this device, with a live preview drawn exactly as the label printer prints it.
 */
import { useEffect, useMemo, useState } from "react";
import { dp30pLabelPreviewDataUrl } from "../../print/labelPrinter";
import { getStoredLabelProfile, resolveDp30pLabelSize } from "../../print/labelSizes";
import {
  BARCODE_LABEL_TYPES,
  buildLabelRasterContent,
  defaultLabelTemplates,
  getStoredLabelTemplates,
  LABEL_SECTION_LABELS,
  labelFontSizeRange,
  REPAIR_LABEL_TYPES,
  saveLabelTemplates,
  type LabelData,
  type LabelTemplate,
  type LabelTemplates,
  type LabelTemplateSection,
} from "../../print/labelTemplates";
import { Collapsible } from "./TemplateEditors";
import { newSectionId } from "../templateEditing";

const DPI = 300;

const SAMPLE_STOCK_LABEL: LabelData = {
  productName: "iPhone 14 Pro Screen",
  sku: "SCR-IP14P",
  price: "£89.99",
  barcodeData: "1234567890123",
};
const SAMPLE_REPAIR_LABEL: LabelData = {
  shopName: "Halvorine POS",
  customerName: "Jordan Smith",
  customerMobile: "07700 900123",
  customerEmail: "jordan.smith@example.com",
  deviceMake: "Apple",
  deviceModel: "iPhone 14 Pro",
  ticketNumber: "TKT-260716-0fb3",
  barcodeData: "TKT-260716-0fb3",
  issue: "Cracked screen",
  staffName: "Alex Morgan",
};

const renumber = (list: LabelTemplateSection[]) => list.map((s, order) => ({ ...s, order }));
const isLine = (type: string) => type === "spacer" || type === "separator";

function LayoutEditor(props: {
  title: string;
  testId: string;
  template: LabelTemplate;
  types: readonly string[];
  data: LabelData;
  widthMm: number;
  heightMm: number;
  onChange: (t: LabelTemplate) => void;
}) {
  const { template, widthMm, heightMm } = props;
  const [preview, setPreview] = useState<{ url: string; error: string | null; building: boolean }>({
    url: "",
    error: null,
    building: true,
  });
  const range = labelFontSizeRange(widthMm, heightMm, template.orientation, DPI);
  const content = useMemo(() => buildLabelRasterContent(template, props.data), [template, props.data]);
  useEffect(() => {
    let alive = true;
    setPreview((p) => ({ ...p, building: true }));
    const t = setTimeout(() => {
      try {
        const url = dp30pLabelPreviewDataUrl(content, widthMm, heightMm);
        if (alive) setPreview({ url, error: null, building: false });
      } catch (err) {
        if (alive) setPreview({ url: "", error: err instanceof Error && err.message ? err.message : "Preview failed", building: false });
      }
    }, 0);
    return () => {
      alive = false;
      clearTimeout(t);
    };
  }, [content, widthMm, heightMm]);

  const sections = [...template.sections].sort((a, b) => a.order - b.order);
  const set = (list: LabelTemplateSection[]) => props.onChange({ ...template, sections: renumber(list) });
  const patch = (id: string, p: Partial<LabelTemplateSection>) => set(sections.map((s) => (s.id === id ? { ...s, ...p } : s)));
  const swap = (i: number, j: number) => {
    if (j < 0 || j >= sections.length) return;
    const list = sections.slice();
    [list[i], list[j]] = [list[j], list[i]];
    set(list);
  };
  const addAfter = (i: number, type: "spacer" | "separator") => {
    const list = sections.slice();
    list.splice(i + 1, 0, { id: newSectionId(type), type, enabled: true, order: 0, fontSize: range.default, align: "left" });
    set(list);
  };
  const printed = template.orientation === "landscape" ? `${heightMm}×${widthMm}` : `${widthMm}×${heightMm}`;
  return (
    <section className="label-layout" aria-label={props.title}>
      <h4>{props.title}</h4>
      <label>
        Print orientation{" "}
        <select
          value={template.orientation}
          onChange={(e) => props.onChange({ ...template, orientation: e.target.value as "portrait" | "landscape" })}
        >
          <option value="portrait">Portrait (tall label)</option>
          <option value="landscape">Landscape (wide label — recommended for repair stickers)</option>
        </select>
      </label>
      <figure className="label-layout-preview">
        {preview.building && !preview.url && <p className="muted">Generating preview…</p>}
        {preview.error && <p className="error">{preview.error}</p>}
        {preview.url && (
          <img
            src={preview.url}
            alt={`${props.title} preview`}
            data-testid={props.testId}
            style={{ maxWidth: 320, border: "1px solid #ccc" }}
          />
        )}
        <figcaption className="muted">
          {widthMm} mm roll · printed {printed} mm · {template.orientation} · DP30P uses 300 DPI
        </figcaption>
      </figure>
      <ul className="label-layout-sections">
        {sections
          .filter((s) => isLine(s.type) || props.types.includes(s.type))
          .map((s) => {
            const i = sections.indexOf(s);
            return (
              <li key={s.id}>
                <label>
                  <input type="checkbox" checked={s.enabled} onChange={() => patch(s.id, { enabled: !s.enabled })} />{" "}
                  {LABEL_SECTION_LABELS[s.type] ?? s.type}
                </label>
                <button type="button" aria-label="Move up" onClick={() => swap(i, i - 1)}>
                  ↑
                </button>
                <button type="button" aria-label="Move down" onClick={() => swap(i, i + 1)}>
                  ↓
                </button>
                {!isLine(s.type) && s.type !== "barcode" && (
                  <>
                    <input
                      type="number"
                      aria-label="Print size"
                      min={range.min}
                      max={range.max}
                      value={Math.max(range.min, s.fontSize ?? range.default)}
                      onChange={(e) => patch(s.id, { fontSize: Number(e.target.value) || range.default })}
                      onBlur={(e) =>
                        patch(s.id, { fontSize: Math.min(range.max, Math.max(range.min, Number(e.target.value) || range.default)) })
                      }
                    />
                    <select
                      aria-label="Alignment"
                      value={s.align ?? "left"}
                      onChange={(e) => patch(s.id, { align: e.target.value as "left" })}
                    >
                      <option value="left">Align left</option>
                      <option value="center">Align centre</option>
                      <option value="right">Align right</option>
                    </select>
                    <select
                      aria-label="Row"
                      value={s.rowSlot ?? "full"}
                      onChange={(e) => {
                        const slot = e.target.value as LabelTemplateSection["rowSlot"];
                        patch(s.id, slot === "full" ? { rowSlot: "full", rowId: undefined } : { rowSlot: slot, rowId: s.rowId ?? 1 });
                      }}
                    >
                      <option value="full">Own line</option>
                      <option value="left">Col left</option>
                      <option value="center">Col centre</option>
                      <option value="right">Col right</option>
                    </select>
                    {s.rowSlot && s.rowSlot !== "full" && (
                      <input
                        type="number"
                        aria-label="Row #"
                        min={1}
                        max={99}
                        value={s.rowId ?? 1}
                        onChange={(e) => patch(s.id, { rowId: Math.min(99, Math.max(1, Number(e.target.value) || 1)) })}
                      />
                    )}
                  </>
                )}
                <button type="button" onClick={() => addAfter(i, "spacer")}>
                  + Blank line
                </button>
                <button type="button" onClick={() => addAfter(i, "separator")}>
                  + Divider line
                </button>
                {isLine(s.type) && (
                  <button type="button" aria-label="Remove" onClick={() => set(sections.filter((x) => x.id !== s.id))}>
                    ✕
                  </button>
                )}
              </li>
            );
          })}
      </ul>
    </section>
  );
}

export function LabelLayouts({ shopId, shopName }: { shopId: string | null; shopName?: string }) {
  const [templates, setTemplates] = useState<LabelTemplates>(() => getStoredLabelTemplates(shopId));
  const [saved, setSaved] = useState<string | null>(null);
  useEffect(() => setTemplates(getStoredLabelTemplates(shopId)), [shopId]);
  useEffect(() => {
    if (!saved) return;
    const t = setTimeout(() => setSaved(null), 3000);
    return () => clearTimeout(t);
  }, [saved]);
  const size = resolveDp30pLabelSize(getStoredLabelProfile());
  const repairSample = useMemo(() => ({ ...SAMPLE_REPAIR_LABEL, shopName: shopName || SAMPLE_REPAIR_LABEL.shopName }), [shopName]);
  return (
    <Collapsible id="settings-doc-label-layouts" title="Thermal Label Layouts">
      <p className="muted">
        Label size: {size.widthMm}×{size.heightMm} mm.
      </p>
      <LayoutEditor
        title="Barcode label layout"
        testId="barcode-label-layout-preview"
        template={templates.barcode}
        types={BARCODE_LABEL_TYPES}
        data={SAMPLE_STOCK_LABEL}
        widthMm={size.widthMm}
        heightMm={size.heightMm}
        onChange={(barcode) => setTemplates((t) => ({ ...t, barcode }))}
      />
      <LayoutEditor
        title="Repair sticker layout"
        testId="repair-label-layout-preview"
        template={templates.repair}
        types={REPAIR_LABEL_TYPES}
        data={repairSample}
        widthMm={size.widthMm}
        heightMm={size.heightMm}
        onChange={(repair) => setTemplates((t) => ({ ...t, repair }))}
      />
      <div className="settings-actions">
        <button type="button" onClick={() => setTemplates(defaultLabelTemplates())}>
          Reset defaults
        </button>
        <button
          type="button"
          disabled={!shopId}
          onClick={() => {
            if (shopId && saveLabelTemplates(shopId, templates)) setSaved("Label templates saved.");
          }}
        >
          Save label templates
        </button>
        {saved && (
          <span role="status" className="muted">
            {saved}
          </span>
        )}
      </div>
    </Collapsible>
  );
}
