// Writing a message: To, Cc, subject and a rich-text body; sends with the web service (queued when
// it cannot go now) and keeps the sent copy, or saves a draft.
import { useRef, useState } from "react";
import { recordSentMail, saveDraftMail } from "../data/mailbox";
import { sendEmailOrQueue } from "../data/emailSend";
import { findEmailAddresses } from "../shared/emailAddresses";
import { Dialog } from "../shared/Dialog";

export interface ComposeStart {
  id?: string;
  to: string;
  cc: string;
  subject: string;
  html: string;
  attachments?: unknown[] | null;
}

export interface ComposerSender {
  shopId: string;
  fromName: string | null;
  fromAddress: string | null;
  staffName: string | null;
}

export function MailComposer(props: {
  title: string;
  start: ComposeStart;
  sender: ComposerSender;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [to, setTo] = useState(props.start.to);
  const [cc, setCc] = useState(props.start.cc);
  const [subject, setSubject] = useState(props.start.subject);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const editor = useRef<HTMLDivElement>(null);
  const html = () => editor.current?.innerHTML ?? "";

  const send = async () => {
    const toList = findEmailAddresses(to);
    if (toList.length === 0) {
      setMessage("Add at least one recipient address.");
      return;
    }
    setBusy(true);
    setMessage(null);
    const ccList = findEmailAddresses(cc);
    const body = html();
    const result = await sendEmailOrQueue({
      to: toList.join(", "),
      cc: ccList,
      subject,
      html: body,
      shop_id: props.sender.shopId,
      from_name: props.sender.fromName,
      from_address: props.sender.fromAddress,
      purpose: "mailbox",
    });
    if (!result.success) {
      setBusy(false);
      setMessage(result.error || "Could not send the message.");
      return;
    }
    await recordSentMail({
      shopId: props.sender.shopId,
      fromAddress: props.sender.fromAddress,
      to_addresses: toList,
      cc_addresses: ccList,
      subject,
      html: body,
      staff_name: props.sender.staffName,
      attachments: props.start.attachments ?? [],
    });
    setBusy(false);
    props.onSaved();
    props.onClose();
  };

  const saveDraft = async () => {
    setBusy(true);
    try {
      await saveDraftMail({
        shopId: props.sender.shopId,
        ...(props.start.id ? { id: props.start.id } : {}),
        to_addresses: findEmailAddresses(to),
        cc_addresses: findEmailAddresses(cc),
        subject,
        html: html(),
      });
      props.onSaved();
      props.onClose();
    } catch (e) {
      setMessage(e instanceof Error && e.message ? e.message : "Could not save the draft.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title={props.title} onClose={props.onClose} testId="mail-composer">
      <div className="mail-compose">
        <label>
          To <input value={to} onChange={(e) => setTo(e.target.value)} autoFocus={!props.start.to} />
        </label>
        <label>
          Cc <input value={cc} onChange={(e) => setCc(e.target.value)} />
        </label>
        <label>
          Subject <input value={subject} onChange={(e) => setSubject(e.target.value)} />
        </label>
        <div
          ref={editor}
          className="mail-editor"
          contentEditable
          role="textbox"
          aria-label="Message"
          aria-multiline="true"
          suppressContentEditableWarning
          // The start text is already cleaned (quoted mail is sanitised before it gets here).
          dangerouslySetInnerHTML={{ __html: props.start.html }}
        />
        {message && <p className="mail-error">{message}</p>}
        <div className="mail-actions">
          <button type="button" onClick={() => void saveDraft()} disabled={busy}>
            Save draft
          </button>
          <button type="button" className="primary" onClick={() => void send()} disabled={busy}>
            {busy ? "Sending…" : "Send"}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
