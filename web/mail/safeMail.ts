// Received mail is outside input: it is cleaned with an allow-list before it is shown or quoted, and
// its links leave the application only through the external-address path, for web, e-mail and
// telephone addresses.
import DOMPurify from "dompurify";

const LINK_SCHEMES = /^(https?:|mailto:|tel:)/i;

export function isOpenableLink(href: string | null | undefined): boolean {
  return typeof href === "string" && LINK_SCHEMES.test(href.trim());
}

let hooked = false;
function purifier(): typeof DOMPurify {
  if (!hooked) {
    hooked = true;
    DOMPurify.addHook("afterSanitizeAttributes", (node) => {
      if (node.tagName === "A") {
        const href = node.getAttribute("href");
        if (href !== null && !isOpenableLink(href)) node.removeAttribute("href");
        node.removeAttribute("target");
      }
    });
  }
  return DOMPurify;
}

/** Mail HTML without scripts, handlers, forms, frames, styles that load anything, or script addresses. */
export function sanitizeMailHtml(html: string | null | undefined): string {
  return purifier().sanitize(html ?? "", {
    FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed", "link", "meta", "base"],
    FORBID_ATTR: ["style", "srcset", "action", "formaction"],
    ALLOW_DATA_ATTR: false,
  });
}

/** The document the reading frame shows: the cleaned body under a policy that lets nothing run or load. */
export function readingFrameDocument(safeBody: string): string {
  return (
    `<!doctype html><html><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src https: http: data:; style-src 'unsafe-inline'">` +
    `<style>body{font:14px/1.5 system-ui,sans-serif;margin:12px;color:#1f2933;word-wrap:break-word}img{max-width:100%}blockquote{border-left:3px solid #cbd2d9;margin:0 0 0 4px;padding-left:10px;color:#52606d}</style>` +
    `</head><body>${safeBody}</body></html>`
  );
}
