// The shop's mailbox: folders, a searchable list, a reading pane that shows received mail safely,
// reply, reply all and forward, read marks, flags, deletion, the shared composer and its templates.
import "./mail.css";
import { useMemo, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import type { MailMessage } from "../data/mailbox";
import { RepairEmailComposer, type ComposeInitial } from "../compose/RepairEmailComposer";
import { useCurrentStaff } from "../auth/currentStaff";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { localStore } from "../shared/webStorage";
import { MailListPane } from "./MailListPane";
import { MailReader } from "./MailReader";
import { MailTemplatesDialog } from "./MailTemplatesDialog";
import {
  addressList,
  formatMailDate,
  LIST_WIDTH_KEY,
  LIST_WIDTH_MAX,
  LIST_WIDTH_MIN,
  MAIL_FOLDERS,
  quotedBody,
  replyAddresses,
  replySubject,
  shopOwnAddresses,
  storedListWidth,
  type ReplyKind,
} from "./mailRules";
import { sanitizeMailHtml } from "./safeMail";
import { useMailList } from "./useMailList";

const REPLY_TITLES: Record<ReplyKind, string> = { reply: "Reply", replyAll: "Reply all", forward: "Forward" };

interface Composing {
  title: string;
  start: ComposeInitial;
}

export function EmailsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const historyDays = settingValue<number>(settings, "mail_history_days") || 30;
  const list = useMailList(shopId, historyDays);
  const [composing, setComposing] = useState<Composing | null>(null);
  const [templatesOpen, setTemplatesOpen] = useState(false);
  const [sentMessage, setSentMessage] = useState<string | null>(null);
  // The messages whose remote pictures the reader asked to see, on this visit of the page.
  const [imagesShown, setImagesShown] = useState<ReadonlySet<string>>(() => new Set());
  const [width, setWidth] = useState(() => storedListWidth(localStore()?.getItem(LIST_WIDTH_KEY) ?? null));

  const own = useMemo(
    () =>
      shopOwnAddresses({
        smtp_from_email: settingValue(settings, "smtp_from_email"),
        smtp_user: settingValue(settings, "smtp_user"),
        email_sender_address: settingValue(settings, "email_sender_address"),
        shop_email: settingValue(settings, "shop_email"),
      }),
    [settings],
  );

  const openMessage = (message: MailMessage) => {
    if (message.folder === "drafts" && message.source === "stored") {
      setComposing({
        title: "Draft",
        start: {
          id: message.id,
          to: addressList(message.to_addresses).join(", "),
          cc: addressList(message.cc_addresses).join(", "),
          bcc: addressList(message.bcc_addresses).join(", "),
          subject: message.subject ?? "",
          // The shop's own draft keeps the pictures it was written with.
          html: sanitizeMailHtml(message.html, true),
          attachments: message.attachments ?? [],
        },
      });
      return;
    }
    void list.show(message);
  };

  const answer = async (message: MailMessage, kind: ReplyKind) => {
    let full: MailMessage;
    try {
      full = await list.withBody(message);
    } catch {
      list.setError("Could not open that message.");
      return;
    }
    const { to, cc } = replyAddresses(full, kind, own);
    setComposing({
      title: REPLY_TITLES[kind],
      start: {
        to,
        cc,
        subject: replySubject(full.subject, kind),
        // Received mail is cleaned before it is quoted into the editor; its remote pictures come
        // along only when the reader asked to see them.
        html: quotedBody(full, sanitizeMailHtml(full.html, imagesShown.has(full.id))),
        attachments: kind === "forward" ? (full.attachments ?? []) : [],
      },
    });
  };

  const startResize = (e: React.PointerEvent) => {
    const startX = e.clientX;
    const startWidth = width;
    let latest = startWidth;
    const move = (ev: PointerEvent) => {
      latest = Math.min(LIST_WIDTH_MAX, Math.max(LIST_WIDTH_MIN, startWidth + ev.clientX - startX));
      setWidth(latest);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      localStore()?.setItem(LIST_WIDTH_KEY, String(latest));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  if (!shopId) return <div className="mail-page">Choose a shop to see its mailbox.</div>;

  const open = list.open;
  return (
    <div className="mail-page" data-testid="emails-page">
      <nav className="mail-folders" aria-label="Mail folders">
        <button
          type="button"
          className="primary"
          onClick={() => setComposing({ title: "New message", start: { to: "", cc: "", subject: "", html: "<p></p>" } })}
        >
          Compose
        </button>
        {MAIL_FOLDERS.map((f) => (
          <button
            key={f.id}
            type="button"
            aria-pressed={list.folder === f.id}
            className={list.folder === f.id ? "active" : ""}
            onClick={() => list.setFolder(f.id)}
          >
            {f.label}
          </button>
        ))}
        <button type="button" onClick={() => void list.load()}>
          Refresh
        </button>
        <button type="button" onClick={() => setTemplatesOpen(true)}>
          Templates
        </button>
        {sentMessage && (
          <p className="mail-notice" role="status">
            {sentMessage}
          </p>
        )}
      </nav>
      <MailListPane list={list} width={width} onOpen={openMessage} onAnswer={(m, kind) => void answer(m, kind)} />
      <div
        className="mail-resize"
        role="separator"
        aria-label="Resize message list"
        aria-orientation="vertical"
        onPointerDown={startResize}
      />
      <section className="mail-reading" aria-label="Reading pane">
        {open ? (
          <article>
            <h2>{open.subject || "(no subject)"}</h2>
            <p className="mail-meta">{formatMailDate(open.created_at)}</p>
            <p>From {open.from_address || "—"}</p>
            <p>To {addressList(open.to_addresses).join(", ") || "—"}</p>
            {addressList(open.cc_addresses).length > 0 && <p>Cc {addressList(open.cc_addresses).join(", ")}</p>}
            <div className="mail-actions">
              <button type="button" onClick={() => void answer(open, "reply")}>
                Reply
              </button>
              <button type="button" onClick={() => void answer(open, "replyAll")}>
                Reply all
              </button>
              <button type="button" onClick={() => void answer(open, "forward")}>
                Forward
              </button>
              <button type="button" onClick={() => void list.toggleFlag(open)}>
                {open.flagged ? "Remove flag" : "Flag"}
              </button>
              <button type="button" onClick={() => void list.markSeen(open, Boolean(open.unread))}>
                {open.unread ? "Mark read" : "Mark unread"}
              </button>
              {list.folder !== "trash" && (
                <button type="button" onClick={() => void list.remove(open)}>
                  Delete
                </button>
              )}
            </div>
            <MailReader
              html={open.html}
              showImages={imagesShown.has(open.id)}
              onShowImages={() => setImagesShown((shown) => new Set(shown).add(open.id))}
            />
          </article>
        ) : (
          <p className="mail-empty">
            Select a message to read it. Right-click a message, or press and hold on a tablet, to flag it or mark it unread.
          </p>
        )}
      </section>
      {composing && (
        <RepairEmailComposer
          title={composing.title}
          initial={composing.start}
          target={{
            shopId,
            fromName: settingValue<string>(settings, "email_sender_name") || settingValue<string>(settings, "shop_name") || null,
            fromAddress:
              settingValue<string>(settings, "email_sender_address") || settingValue<string>(settings, "smtp_from_email") || null,
            staff: { id: staff?.id ?? null, name: staff?.name ?? null },
          }}
          onClose={() => setComposing(null)}
          onSaved={(outcome) => {
            setSentMessage(outcome.message);
            void list.load();
          }}
        />
      )}
      {templatesOpen && <MailTemplatesDialog shopId={shopId} onClose={() => setTemplatesOpen(false)} />}
    </div>
  );
}
