// The message list: search, filter chips, the rows with their flag buttons, and the context menu a
// right-click or a long press opens.
import { useEffect, useRef, useState } from "react";
import type { MailMessage } from "../data/mailbox";
import { useRowWindow } from "../shared/useRowWindow";
import { filterMessages, formatMailDate, MAIL_FILTERS, MAIL_FOLDERS, rowAddress, type ReplyKind } from "./mailRules";
import type { MailList } from "./useMailList";

const MENU_WIDTH = 180;
const MENU_HEIGHT = 210;
const MENU_MARGIN = 8;
const LONG_PRESS_MS = 500;
/** A row's height until one is measured (the style sheet decides it). */
const ROW_HEIGHT = 56;

interface ContextMenu {
  message: MailMessage;
  x: number;
  y: number;
}

export function MailListPane(props: {
  list: MailList;
  width: number;
  onOpen: (message: MailMessage) => void;
  onAnswer: (message: MailMessage, kind: ReplyKind) => void;
}) {
  const { list } = props;
  const [menu, setMenu] = useState<ContextMenu | null>(null);
  const longPress = useRef<{ timer: number; fired: boolean } | null>(null);
  const scroller = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("pointerdown", close);
    return () => window.removeEventListener("pointerdown", close);
  }, [menu]);

  const openMenu = (message: MailMessage, x: number, y: number) => {
    const left = Math.max(MENU_MARGIN, Math.min(x, window.innerWidth - MENU_WIDTH - MENU_MARGIN));
    const top = Math.max(MENU_MARGIN, Math.min(y, window.innerHeight - MENU_HEIGHT - MENU_MARGIN));
    setMenu({ message, x: left, y: top });
  };
  const touchStart = (message: MailMessage, e: React.TouchEvent) => {
    const touch = e.touches[0];
    if (!touch) return;
    const state = { timer: 0, fired: false };
    state.timer = window.setTimeout(() => {
      state.fired = true;
      openMenu(message, touch.clientX, touch.clientY);
    }, LONG_PRESS_MS);
    longPress.current = state;
  };
  const touchEnd = () => {
    if (longPress.current) window.clearTimeout(longPress.current.timer);
  };

  const folderLabel = MAIL_FOLDERS.find((f) => f.id === list.folder)?.label ?? list.folder;
  const shown = filterMessages(list.messages, list.filter);
  // A folder of thousands draws only the rows in view.
  const win = useRowWindow(scroller, shown.length, {
    rowHeight: ROW_HEIGHT,
    rowSelector: "li[data-testid=mail-row]",
    resetKey: `${list.folder}\n${list.search}\n${list.filter}`,
  });
  const emptyText =
    list.search.length >= 2
      ? "No messages matched that search."
      : list.filter === "all"
        ? `Nothing in ${folderLabel}.`
        : `No ${MAIL_FILTERS.find((f) => f.id === list.filter)!.label.toLowerCase()} messages in this list.`;

  return (
    <section className="mail-list" style={{ width: props.width }} aria-label="Messages">
      <input
        type="search"
        placeholder="Search address or message"
        aria-label="Search messages"
        value={list.typed}
        onChange={(e) => list.setTyped(e.target.value)}
      />
      <div className="mail-chips">
        {MAIL_FILTERS.map((f) => (
          <button key={f.id} type="button" aria-pressed={list.filter === f.id} onClick={() => list.setFilter(f.id)}>
            {f.label}
          </button>
        ))}
      </div>
      {list.notice && <p className="mail-notice">{list.notice}</p>}
      {list.error && (
        <p className="mail-error" role="alert">
          {list.error}
        </p>
      )}
      <ul ref={scroller} data-testid="mail-list" data-folder={list.folder} data-rows={shown.length}>
        {win.before > 0 && <li aria-hidden="true" className="mail-spacer" style={{ height: win.before }} />}
        {shown.slice(win.start, win.end).map((m) => (
          <li
            key={m.id}
            data-testid="mail-row"
            className={`${m.unread ? "unread" : ""} ${list.open?.id === m.id ? "open" : ""}`}
            onClick={() => {
              if (longPress.current?.fired) {
                longPress.current = null;
                return;
              }
              props.onOpen(m);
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
                void list.toggleFlag(m);
              }}
            >
              {m.flagged ? "★" : "☆"}
            </button>
            <div className="mail-row-text">
              <div className="mail-subject">
                {m.unread && <span className="mail-dot" aria-hidden="true" />}
                {m.unread && <span className="mail-unread-mark">Unread · </span>}
                {m.subject || "(no subject)"}
              </div>
              <div className="mail-meta">
                <span>{rowAddress(m)}</span>
                <span>{formatMailDate(m.created_at)}</span>
              </div>
            </div>
          </li>
        ))}
        {win.after > 0 && <li aria-hidden="true" className="mail-spacer" style={{ height: win.after }} />}
      </ul>
      {!list.loading && shown.length === 0 && !list.error && <p className="mail-empty">{emptyText}</p>}
      {menu && (
        <div className="mail-menu" role="menu" style={{ left: menu.x, top: menu.y }} onPointerDown={(e) => e.stopPropagation()}>
          {(
            [
              ["Reply", () => props.onAnswer(menu.message, "reply")],
              ["Reply all", () => props.onAnswer(menu.message, "replyAll")],
              ["Forward", () => props.onAnswer(menu.message, "forward")],
              [
                menu.message.unread ? "Mark as read" : "Mark as unread",
                () => void list.markSeen(menu.message, Boolean(menu.message.unread)),
              ],
              [menu.message.flagged ? "Remove flag" : "Flag", () => void list.toggleFlag(menu.message)],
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
    </section>
  );
}
