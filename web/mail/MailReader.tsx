// The reading frame: cleaned mail in a frame that may not run scripts; its links are handed to the
// external-address path instead of opening inside the application. Remote pictures wait for
// "Show images", asked for one message at a time.
import { useEffect, useRef } from "react";
import { openExternalUrl } from "../bridge/externalUrl";
import { cleanMailHtml, isOpenableLink, readingFrameDocument } from "./safeMail";

export function MailReader(props: { html: string | null | undefined; showImages: boolean; onShowImages: () => void }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const clean = props.html ? cleanMailHtml(props.html, props.showImages) : { html: "", remoteBlocked: false };
  const body = clean.html;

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
    <>
      {clean.remoteBlocked && (
        <p className="mail-remote-note" role="note">
          Pictures from the sender&apos;s server are not shown, so the sender cannot tell you opened this message.{" "}
          <button type="button" onClick={props.onShowImages}>
            Show images
          </button>
        </p>
      )}
      <iframe
        ref={frame}
        title="Message body"
        className="mail-frame"
        // Same origin only so that this page can catch link clicks; no scripts, forms, pop-ups or navigation.
        sandbox="allow-same-origin"
        srcDoc={readingFrameDocument(body, props.showImages)}
        data-testid="mail-frame"
      />
    </>
  );
}
