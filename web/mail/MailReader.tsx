// The reading frame: cleaned mail in a frame that may not run scripts; its links are handed to the
// external-address path instead of opening inside the application.
import { useEffect, useRef } from "react";
import { openExternalUrl } from "../bridge/externalUrl";
import { isOpenableLink, readingFrameDocument, sanitizeMailHtml } from "./safeMail";

export function MailReader(props: { html: string | null | undefined }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const body = props.html ? sanitizeMailHtml(props.html) : "";

  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    const wire = () => {
      const doc = el.contentDocument;
      if (!doc) return;
      doc.addEventListener("click", (e) => {
        const link = (e.target as Element | null)?.closest?.("a");
        if (!link) return;
        e.preventDefault();
        const href = link.getAttribute("href");
        if (isOpenableLink(href)) void openExternalUrl(href!.trim());
      });
    };
    el.addEventListener("load", wire);
    return () => el.removeEventListener("load", wire);
  }, [body]);

  if (!body) return <p className="mail-empty">No message body.</p>;
  return (
    <iframe
      ref={frame}
      title="Message body"
      className="mail-frame"
      // Same origin only so that this page can catch link clicks; no scripts, forms, pop-ups or navigation.
      sandbox="allow-same-origin"
      srcDoc={readingFrameDocument(body)}
      data-testid="mail-frame"
    />
  );
}
