// The shop's mailbox: folders, a searchable list, a reading pane that shows received mail safely,
// reply, reply all and forward, read marks, flags, deletion and the composer.
import "./mail.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import {
  getLocalFlaggedMailIds,
  getLocalUnreadMailIds,
  getUnreadMailCount,
  listMail,
  moveMail,
  notifyMailUnreadChanged,
  readMail,
  searchMail,
  setMailFlagged,
  setMailSeen,
  type MailMessage,
} from "../data/mailbox";
import { useCurrentStaff } from "../auth/currentStaff";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { localStore } from "../shared/webStorage";
import { MailComposer, type ComposeStart } from "./MailComposer";
import { MailReader } from "./MailReader";
import {
  addressList,
  filterMessages,
  formatMailDate,
  LIST_WIDTH_KEY,
  LIST_WIDTH_MAX,
  LIST_WIDTH_MIN,
  MAIL_FILTERS,
  MAIL_FOLDERS,
  orderMessages,
  quotedBody,
  replyAddresses,
  replySubject,
  rowAddress,
  shopOwnAddresses,
  storedListWidth,
  type MailFilter,
  type ReplyKind,
} from "./mailRules";
import { sanitizeMailHtml } from "./safeMail";

const errorText = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const REPLY_TITLES: Record<ReplyKind, string> = { reply: "Reply", replyAll: "Reply all", forward: "Forward" };

interface Composing {
  title: string;
  start: ComposeStart;
}

interface ContextMenu {
  message: MailMessage;
  x: number;
  y: number;
}

export function EmailsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const historyDays = settingValue<number>(settings, "mail_history_days") || 30;
  const [folder, setFolder] = useState("inbox");
  const [filter, setFilter] = useState<MailFilter>("all");
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [messages, setMessages] = useState<MailMessage[]>([]);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [open, setOpen] = useState<MailMessage | null>(null);
  const [composing, setComposing] = useState<Composing | null>(null);
  const [menu, setMenu] = useState<ContextMenu | null>(null);
  const [width, setWidth] = useState(() => storedListWidth(localStore()?.getItem(LIST_WIDTH_KEY) ?? null));
  const sequence = useRef(0);
  const longPress = useRef<{ timer: number; fired: boolean } | null>(null);

  useEffect(() => {
    const t = window.setTimeout(() => setSearch(typed.trim()), 400);
    return () => window.clearTimeout(t);
  }, [typed]);

  const announceUnread = useCallback(async () => {
    if (shopId) notifyMailUnreadChanged({ shopId, count: await getUnreadMailCount(shopId) });
  }, [shopId]);

  const load = useCallback(async () => {
    if (!shopId) return;
    const seq = ++sequence.current;
    setLoading(true);
    try {
      const answer = search.length >= 2 ? await searchMail(shopId, folder, search) : await listMail(shopId, folder, historyDays);
      if (seq !== sequence.current) return;
      const unread = getLocalUnreadMailIds(shopId);
      const flagged = getLocalFlaggedMailIds(shopId);
      const marked = answer.messages.map((m) => {
        if (m.source === "imap") return m;
        return { ...m, unread: unread.has(m.id) || (m.unread ?? m.is_read === false), flagged: flagged.has(m.id) };
      });
      setMessages(orderMessages(marked, folder === "inbox" && search.length < 2));
      setNotice(answer.notice ?? null);
      setError(null);
      void announceUnread();
    } catch (e) {
      if (seq === sequence.current) setError(errorText(e, "Could not load mail."));
    } finally {
      if (seq === sequence.current) setLoading(false);
    }
  }, [shopId, folder, search, historyDays, announceUnread]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    setOpen(null);
  }, [folder]);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("pointerdown", close);
    return () => window.removeEventListener("pointerdown", close);
  }, [menu]);

  const replace = (next: MailMessage) => {
    setMessages((list) => list.map((m) => (m.id === next.id ? next : m)));
    setOpen((o) => (o && o.id === next.id ? next : o));
  };

  const markSeen = async (message: MailMessage, seen: boolean) => {
    if (!shopId) return;
    replace({ ...message, unread: !seen });
    try {
      await setMailSeen(shopId, message, seen);
      void announceUnread();
    } catch (e) {
      setError(errorText(e, "Could not update that message."));
    }
  };

  const toggleFlag = async (message: MailMessage) => {
    if (!shopId) return;
    const flagged = !message.flagged;
    replace({ ...message, flagged });
    try {
      await setMailFlagged(shopId, message, flagged);
    } catch (e) {
      replace({ ...message, flagged: !flagged });
      setError(errorText(e, "Could not update the flag."));
    }
  };

  const withBody = async (message: MailMessage): Promise<MailMessage> => {
    if (message.source !== "imap" || message.html) return message;
    const full = { ...(await readMail(shopId!, message)), unread: false, flagged: message.flagged };
    replace(full);
    return full;
  };

  const openMessage = async (message: MailMessage) => {
    if (!shopId) return;
    if (message.folder === "drafts" && message.source === "stored") {
      setComposing({
        title: "Draft",
        start: {
          id: message.id,
          to: addressList(message.to_addresses).join(", "),
          cc: addressList(message.cc_addresses).join(", "),
          subject: message.subject ?? "",
          html: sanitizeMailHtml(message.html),
          attachments: message.attachments ?? [],
        },
      });
      return;
    }
    setOpen(message);
    try {
      const full = await withBody(message);
      if (full.unread) void markSeen(full, true);
    } catch (e) {
      setError(errorText(e, "Could not open that message."));
    }
  };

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

  const answer = async (message: MailMessage, kind: ReplyKind) => {
    let full: MailMessage;
    try {
      full = await withBody(message);
    } catch {
      setError("Could not open that message.");
      return;
    }
    const { to, cc } = replyAddresses(full, kind, own);
    setComposing({
      title: REPLY_TITLES[kind],
      start: {
        to,
        cc,
        subject: replySubject(full.subject, kind),
        html: quotedBody(full, sanitizeMailHtml(full.html)),
        attachments: kind === "forward" ? (full.attachments ?? []) : [],
      },
    });
  };

  const remove = async (message: MailMessage) => {
    if (!shopId) return;
    try {
      await moveMail(shopId, message, "trash");
      setOpen(null);
      void load();
    } catch (e) {
      setError(errorText(e, "Could not update that message."));
    }
  };

  const folderLabel = MAIL_FOLDERS.find((f) => f.id === folder)?.label ?? folder;
  const shown = filterMessages(messages, filter);
  const emptyText =
    search.length >= 2
      ? "No messages matched that search."
      : filter === "all"
        ? `Nothing in ${folderLabel}.`
        : `No ${MAIL_FILTERS.find((f) => f.id === filter)!.label.toLowerCase()} messages in this list.`;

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

  const openMenu = (message: MailMessage, x: number, y: number) => {
    const left = Math.max(8, Math.min(x, window.innerWidth - 180 - 8));
    const top = Math.max(8, Math.min(y, window.innerHeight - 210 - 8));
    setMenu({ message, x: left, y: top });
  };

  const touchStart = (message: MailMessage, e: React.TouchEvent) => {
    const touch = e.touches[0];
    if (!touch) return;
    const state = { timer: 0, fired: false };
    state.timer = window.setTimeout(() => {
      state.fired = true;
      openMenu(message, touch.clientX, touch.clientY);
    }, 500);
    longPress.current = state;
  };
  const touchEnd = () => {
    if (longPress.current) window.clearTimeout(longPress.current.timer);
  };

  const sender = {
    shopId: shopId ?? "",
    fromName: settingValue<string>(settings, "email_sender_name") || settingValue<string>(settings, "shop_name") || null,
    fromAddress: settingValue<string>(settings, "email_sender_address") || settingValue<string>(settings, "smtp_from_email") || null,
    staffName: staff?.name ?? null,
  };

  if (!shopId) return <div className="mail-page">Choose a shop to see its mailbox.</div>;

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
            aria-pressed={folder === f.id}
            className={folder === f.id ? "active" : ""}
            onClick={() => setFolder(f.id)}
          >
            {f.label}
          </button>
        ))}
        <button type="button" onClick={() => void load()}>
          Refresh
        </button>
      </nav>
      <section className="mail-list" style={{ width }} aria-label="Messages">
        <input
          type="search"
          placeholder="Search address or message"
          aria-label="Search messages"
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <div className="mail-chips">
          {MAIL_FILTERS.map((f) => (
            <button key={f.id} type="button" aria-pressed={filter === f.id} onClick={() => setFilter(f.id)}>
              {f.label}
            </button>
          ))}
        </div>
        {notice && <p className="mail-notice">{notice}</p>}
        {error && (
          <p className="mail-error" role="alert">
            {error}
          </p>
        )}
        <ul>
          {shown.map((m) => (
            <li
              key={m.id}
              data-testid="mail-row"
              className={`${m.unread ? "unread" : ""} ${open?.id === m.id ? "open" : ""}`}
              onClick={() => {
                if (longPress.current?.fired) {
                  longPress.current = null;
                  return;
                }
                void openMessage(m);
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                openMenu(m, e.clientX, e.clientY);
              }}
              onTouchStart={(e) => touchStart(m, e)}
              onTouchMove={touchEnd}
              onTouchEnd={touchEnd}
            >
              <button
                type="button"
                className="mail-flag"
                aria-label={m.flagged ? "Remove flag" : "Flag message"}
                onClick={(e) => {
                  e.stopPropagation();
                  void toggleFlag(m);
                }}
              >
                {m.flagged ? "★" : "☆"}
              </button>
              <div className="mail-row-text">
                <div className="mail-subject">
                  {m.unread && <span className="mail-dot" aria-hidden="true" />}
                  {m.unread ? "Unread · " : ""}
                  {m.subject || "(no subject)"}
                </div>
                <div className="mail-meta">
                  <span>{rowAddress(m)}</span>
                  <span>{formatMailDate(m.created_at)}</span>
                </div>
              </div>
            </li>
          ))}
        </ul>
        {!loading && shown.length === 0 && !error && <p className="mail-empty">{emptyText}</p>}
      </section>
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
              <button type="button" onClick={() => void toggleFlag(open)}>
                {open.flagged ? "Remove flag" : "Flag"}
              </button>
              <button type="button" onClick={() => void markSeen(open, Boolean(open.unread))}>
                {open.unread ? "Mark read" : "Mark unread"}
              </button>
              {folder !== "trash" && (
                <button type="button" onClick={() => void remove(open)}>
                  Delete
                </button>
              )}
            </div>
            <MailReader html={open.html} />
          </article>
        ) : (
          <p className="mail-empty">
            Select a message to read it. Right-click a message, or press and hold on a tablet, to flag it or mark it unread.
          </p>
        )}
      </section>
      {menu && (
        <div className="mail-menu" role="menu" style={{ left: menu.x, top: menu.y }} onPointerDown={(e) => e.stopPropagation()}>
          {(
            [
              ["Reply", () => void answer(menu.message, "reply")],
              ["Reply all", () => void answer(menu.message, "replyAll")],
              ["Forward", () => void answer(menu.message, "forward")],
              [menu.message.unread ? "Mark as read" : "Mark as unread", () => void markSeen(menu.message, Boolean(menu.message.unread))],
              [menu.message.flagged ? "Remove flag" : "Flag", () => void toggleFlag(menu.message)],
            ] as const
          ).map(([label, run]) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(null);
                run();
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {composing && (
        <MailComposer
          title={composing.title}
          start={composing.start}
          sender={sender}
          onClose={() => setComposing(null)}
          onSaved={() => void load()}
        />
      )}
    </div>
  );
}
