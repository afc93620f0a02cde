// The rich-text body of a message: an editable area whose HTML is the value, with a toolbar for
// font, size, bold, italic, underline, lists, alignment, colour, links and inline pictures.
import { useEffect, useRef } from "react";
import { sanitizeComposedHtml } from "./safeCompose";

const EDITOR_FONTS = ["Arial", "Georgia", "Times New Roman", "Verdana", "Courier New", "Trebuchet MS"];
/** Sizes and the document font size each one sets. */
const EDITOR_SIZES = [
  ["Small", "2"],
  ["Normal", "3"],
  ["Large", "5"],
  ["Huge", "6"],
] as const;
const EDITOR_SWATCHES = ["#111111", "#b91c1c", "#c2410c", "#a16207", "#15803d", "#1d4ed8", "#6d28d9", "#ffffff"];

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ""));
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the picture."));
    reader.readAsDataURL(file);
  });
}

export function EmailEditor({ value, onChange, label = "Message" }: { value: string; onChange: (html: string) => void; label?: string }) {
  const area = useRef<HTMLDivElement>(null);
  const picture = useRef<HTMLInputElement>(null);
  const last = useRef<string | null>(null);

  // A value from outside (a template, a draft, a quote) replaces the content, cleaned first: what the
  // live page parses may not run. The editor's own changes do not come back through here.
  useEffect(() => {
    const el = area.current;
    if (el && value !== last.current && value !== el.innerHTML) el.innerHTML = sanitizeComposedHtml(value);
    last.current = value;
  }, [value]);

  const changed = () => {
    const html = area.current?.innerHTML ?? "";
    last.current = html;
    onChange(html);
  };
  const run = (command: string, arg?: string) => {
    area.current?.focus();
    document.execCommand("styleWithCSS", false, "false");
    document.execCommand(command, false, arg);
    changed();
  };
  // Toolbar buttons keep the selection in the text.
  const keep = (e: React.MouseEvent) => e.preventDefault();
  const button = (text: string, title: string, command: string, arg?: string, style?: React.CSSProperties) => (
    <button type="button" title={title} aria-label={title} style={style} onMouseDown={keep} onClick={() => run(command, arg)}>
      {text}
    </button>
  );

  return (
    <div className="email-editor">
      <div className="email-editor-tools" role="toolbar" aria-label="Formatting">
        <select aria-label="Font" defaultValue="" onChange={(e) => e.target.value && run("fontName", e.target.value)}>
          <option value="" disabled>
            Font
          </option>
          {EDITOR_FONTS.map((f) => (
            <option key={f} value={f} style={{ fontFamily: f }}>
              {f}
            </option>
          ))}
        </select>
        <select aria-label="Size" defaultValue="" onChange={(e) => e.target.value && run("fontSize", e.target.value)}>
          <option value="" disabled>
            Size
          </option>
          {EDITOR_SIZES.map(([name, size]) => (
            <option key={size} value={size}>
              {name}
            </option>
          ))}
        </select>
        {button("B", "Bold", "bold", undefined, { fontWeight: 700 })}
        {button("I", "Italic", "italic", undefined, { fontStyle: "italic" })}
        {button("U", "Underline", "underline", undefined, { textDecoration: "underline" })}
        {button("List", "List", "insertUnorderedList")}
        {button("Left", "Left", "justifyLeft")}
        {button("Centre", "Centre", "justifyCenter")}
        {button("Right", "Right", "justifyRight")}
        <span className="email-editor-colours" role="group" aria-label="Colour">
          <label title="Colour">
            Colour <input type="color" aria-label="Colour picker" onChange={(e) => run("foreColor", e.target.value)} />
          </label>
          {EDITOR_SWATCHES.map((c) => (
            <button
              key={c}
              type="button"
              className="email-editor-swatch"
              aria-label={`Colour ${c}`}
              style={{ background: c }}
              onMouseDown={keep}
              onClick={() => run("foreColor", c)}
            />
          ))}
        </span>
        <button
          type="button"
          onMouseDown={keep}
          onClick={() => {
            const address = window.prompt("Link address")?.trim();
            if (address) run("createLink", address);
          }}
        >
          Link
        </button>
        <button type="button" onMouseDown={keep} onClick={() => picture.current?.click()}>
          Image
        </button>
        <input
          ref={picture}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            if (!file) return;
            void readAsDataUrl(file).then((src) => {
              if (!src.startsWith("data:image/")) return;
              area.current?.focus();
              const img = document.createElement("img");
              img.src = src;
              img.alt = file.name;
              img.style.maxWidth = "100%";
              run("insertHTML", img.outerHTML);
            });
          }}
        />
      </div>
      <div
        ref={area}
        className="email-editor-area"
        contentEditable
        role="textbox"
        aria-label={label}
        aria-multiline="true"
        suppressContentEditableWarning
        onInput={changed}
        onBlur={changed}
      />
    </div>
  );
}
