// What the editor gives is cleaned before it is sent or saved: pasted or quoted HTML may carry
// scripts, handlers or script addresses, and none of them may leave in a message or come back in a draft.
import DOMPurify from "dompurify";

const LINK = /^(https?:|mailto:|tel:)/i;
const IMAGE = /^(https?:|data:image\/(png|jpe?g|gif|webp);)/i;

let instance: ReturnType<typeof DOMPurify> | null = null;

function purifier(): ReturnType<typeof DOMPurify> {
  if (instance) return instance;
  // An instance of its own: the reading pane's hooks and these do not meet.
  const own = DOMPurify(window);
  own.addHook("afterSanitizeAttributes", (node) => {
    if (node.tagName === "A") {
      const href = node.getAttribute("href");
      if (href !== null && !LINK.test(href.trim())) node.removeAttribute("href");
      node.removeAttribute("target");
    }
    if (node.tagName === "IMG") {
      const src = node.getAttribute("src");
      if (src === null || !IMAGE.test(src.trim())) node.removeAttribute("src");
    }
    const style = node.getAttribute("style");
    // Styles may lay out and colour text, never load anything.
    if (style !== null && /url\s*\(|expression\s*\(|@import/i.test(style)) node.removeAttribute("style");
  });
  instance = own;
  return own;
}

/** The editor's HTML as it may go out: formatting kept, anything that runs or loads taken out. */
export function sanitizeComposedHtml(html: string | null | undefined): string {
  return purifier().sanitize(html ?? "", {
    FORBID_TAGS: [
      "style",
      "script",
      "form",
      "input",
      "button",
      "textarea",
      "select",
      "iframe",
      "object",
      "embed",
      "link",
      "meta",
      "base",
      "svg",
      "math",
    ],
    FORBID_ATTR: ["srcset", "action", "formaction"],
    ALLOW_DATA_ATTR: false,
    ALLOW_UNKNOWN_PROTOCOLS: false,
    ADD_DATA_URI_TAGS: ["img"],
  });
}
