// Received mail is outside input: it is cleaned with an allow-list before it is shown or quoted, and
// its links leave the application only through the external-address path, for web, e-mail and
// telephone addresses. Nothing it names elsewhere (pictures, backgrounds, posters) is fetched until
// the reader asks for it for that message: fetching tells the sender the mail was opened.
import DOMPurify from "dompurify";

const LINK_SCHEMES = /^(https?:|mailto:|tel:)/i;

export function isOpenableLink(href: string | null | undefined): boolean {
  return typeof href === "string" && LINK_SCHEMES.test(href.trim());
}

/** Attributes that make the viewer fetch what they name (a link's own href only when followed). */
const LOADING_ATTRIBUTES = ["src", "poster", "background", "href", "xlink:href", "lowsrc", "dynsrc", "data"];
const LINK_TAGS = new Set(["A", "AREA"]);
/** Content carried in the message itself, or a place inside it. */
const INLINE = /^(data:|cid:|#)/i;

export interface CleanMail {
  html: string;
  /** Whether the message named remote content that was left out. */
  remoteBlocked: boolean;
}

// One sanitising pass at a time (it is synchronous): whether it keeps remote content, and what it left out.
const pass = { remote: false, blocked: 0 };

let instance: ReturnType<typeof DOMPurify> | null = null;
function purifier(): ReturnType<typeof DOMPurify> {
  if (instance) return instance;
  // An instance of its own: the composer's hooks and these do not meet.
  const own = DOMPurify(window);
  own.addHook("afterSanitizeAttributes", (node) => {
    if (LINK_TAGS.has(node.tagName.toUpperCase())) {
      const href = node.getAttribute("href");
      if (href !== null && !isOpenableLink(href)) node.removeAttribute("href");
      node.removeAttribute("target");
      return;
    }
    if (pass.remote) return;
    for (const name of LOADING_ATTRIBUTES) {
      const value = node.getAttribute(name);
      if (value === null || INLINE.test(value.trim())) continue;
      node.removeAttribute(name);
      pass.blocked++;
    }
  });
  instance = own;
  return own;
}

/**
 * Mail HTML without scripts, handlers, forms, frames, styles that load anything, or script addresses;
 * remote content is left out unless `remote` is true (the reader asked to see it).
 */
export function cleanMailHtml(html: string | null | undefined, remote = false): CleanMail {
  pass.remote = remote;
  pass.blocked = 0;
  const clean = purifier().sanitize(html ?? "", {
    FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed", "link", "meta", "base"],
    FORBID_ATTR: ["style", "srcset", "action", "formaction"],
    ALLOW_DATA_ATTR: false,
  });
  return { html: clean, remoteBlocked: pass.blocked > 0 };
}

/** The cleaned HTML alone, remote content left out unless `remote` is true. */
export function sanitizeMailHtml(html: string | null | undefined, remote = false): string {
  return cleanMailHtml(html, remote).html;
}

/**
 * The document the reading frame shows: the cleaned body under a policy that lets nothing run, and
 * loads pictures from elsewhere only when the reader asked for them.
 */
export function readingFrameDocument(safeBody: string, remote = false): string {
  const images = remote ? "https: http: data:" : "data:";
  return (
    `<!doctype html><html><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src ${images}; style-src 'unsafe-inline'">` +
    `<style>body{font:14px/1.5 system-ui,sans-serif;margin:12px;color:#1f2933;word-wrap:break-word}img{max-width:100%}blockquote{border-left:3px solid #cbd2d9;margin:0 0 0 4px;padding-left:10px;color:#52606d}</style>` +
    `</head><body>${safeBody}</body></html>`
  );
}
