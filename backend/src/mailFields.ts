// What a message's header lines and files may hold. Every value that ends up in a header line (the
// subject, the sender's name, a file's name and content type) is one line of printable text, so that
// nothing a caller sends can start a header of its own or a path outside the message.
import type { MailAttachment } from './mail.ts';

/** A failure the caller shows as a 400 with this text. */
export class MailFieldError extends Error {}

// eslint-disable-next-line no-control-regex -- control characters are what this takes out
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g;

/** One header line: line breaks and other control characters become single spaces. */
export function headerText(v: unknown, max: number): string {
  if (typeof v !== 'string') return '';
  return v.replace(CONTROL, ' ').replace(/ {2,}/g, ' ').trim().slice(0, max);
}

const DEFAULT_ATTACHMENT_NAME = 'attachment';

/**
 * A plain file name: the last part of any path, without control characters, without leading dots
 * (so no "." or ".." and no hidden file), and "attachment" when nothing is left.
 */
function plainFileName(v: unknown): string {
  const raw = typeof v === 'string' ? v : '';
  const last = raw.replace(CONTROL, '').split(/[\\/]/).pop() ?? '';
  const name = last
    .replace(/^[\s.]+/, '')
    .replace(/[\s.]+$/, '')
    .slice(0, 255)
    .trim();
  return name || DEFAULT_ATTACHMENT_NAME;
}

// type/subtype with optional parameters, each a token or a quoted string of printable characters.
const TOKEN = '[A-Za-z0-9!#$&^_.+-]+';
const CONTENT_TYPE = new RegExp(`^${TOKEN}/${TOKEN}(\\s*;\\s*${TOKEN}=(${TOKEN}|"[\\x20-\\x21\\x23-\\x7e]*"))*$`);

/** A content type as a header may carry it; the default for none; refused when it is anything else. */
function contentTypeOf(v: unknown, filename: string): string {
  if (v === undefined || v === null || v === '') return 'application/octet-stream';
  const t = typeof v === 'string' ? v.trim() : '';
  if (t.length > 127 || !CONTENT_TYPE.test(t)) throw new MailFieldError(`Attachment ${filename} has an invalid content type`);
  return t;
}

const MAX_ATTACHMENTS = 10;
const MAX_ATTACHMENT_BASE64 = 20 * 1024 * 1024;
const BASE64 = /^[A-Za-z0-9+/=\s]*$/;

/**
 * The files of a message: plain names, checked content types and base64 content of bounded size.
 * A file sent needs its content; a kept copy (`contentOptional`) may list a file by name and type
 * alone. Any other key is dropped, and anything that is not a file is refused.
 */
export function attachmentsOf(v: unknown, contentOptional = false): MailAttachment[] {
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v)) throw new MailFieldError('Attachments must be a list of files');
  if (v.length > MAX_ATTACHMENTS) throw new MailFieldError(`At most ${MAX_ATTACHMENTS} attachments are allowed`);
  return v.map((a) => {
    if (!a || typeof a !== 'object' || Array.isArray(a)) throw new MailFieldError('Each attachment needs a file name and content');
    const o = a as Record<string, unknown>;
    const filename = plainFileName(o.filename ?? o.name);
    const contentType = contentTypeOf(o.contentType ?? o.type, filename);
    const content = o.content ?? '';
    if (typeof content !== 'string' || (!content && !contentOptional))
      throw new MailFieldError('Each attachment needs a file name and content');
    if (content.length > MAX_ATTACHMENT_BASE64 || !BASE64.test(content))
      throw new MailFieldError(`Attachment ${filename} is not valid base64 content`);
    return { filename, contentType, content: content.replace(/\s+/g, '') };
  });
}
