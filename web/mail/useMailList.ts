// The mailbox list of the e-mails page: the folder, the settled search, the loaded messages with this
// device's read and flag marks, stale answers dropped, and the changes made to a message from the list.
import { useCallback, useEffect, useRef, useState } from "react";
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
import { orderMessages, type MailFilter } from "./mailRules";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";

/** A mail call's failure as shown: the server's refusal in its words, no answer as what to do (`noAnswer` for a read). */
export const mailErrorText = (e: unknown, fallback: string, noAnswer?: string) => shownBackendError(e, fallback, noAnswer);

export function useMailList(shopId: string | null, historyDays: number) {
  const [folder, setFolder] = useState("inbox");
  const [filter, setFilter] = useState<MailFilter>("all");
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [messages, setMessages] = useState<MailMessage[]>([]);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [open, setOpen] = useState<MailMessage | null>(null);
  const sequence = useRef(0);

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
      if (seq === sequence.current) setError(mailErrorText(e, "Could not load mail.", NO_ANSWER_READ_MESSAGE));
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
      setError(mailErrorText(e, "Could not update that message."));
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
      setError(mailErrorText(e, "Could not update the flag."));
    }
  };

  /** The message with its body: an IMAP message is read from the server first. */
  const withBody = async (message: MailMessage): Promise<MailMessage> => {
    if (message.source !== "imap" || message.html) return message;
    const full = { ...(await readMail(shopId!, message)), unread: false, flagged: message.flagged };
    replace(full);
    return full;
  };

  const show = async (message: MailMessage) => {
    setOpen(message);
    try {
      const full = await withBody(message);
      if (full.unread) void markSeen(full, true);
    } catch (e) {
      setError(mailErrorText(e, "Could not open that message.", NO_ANSWER_READ_MESSAGE));
    }
  };

  const remove = async (message: MailMessage) => {
    if (!shopId) return;
    try {
      await moveMail(shopId, message, "trash");
      setOpen(null);
      void load();
    } catch (e) {
      setError(mailErrorText(e, "Could not update that message."));
    }
  };

  return {
    folder,
    setFolder,
    filter,
    setFilter,
    typed,
    setTyped,
    search,
    messages,
    notice,
    error,
    setError,
    loading,
    open,
    load,
    markSeen,
    toggleFlag,
    withBody,
    show,
    remove,
  };
}

export type MailList = ReturnType<typeof useMailList>;
