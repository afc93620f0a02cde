// The files a message carries: read from the device as base64 with their type, or taken over from
// a draft or a forwarded message when their content came with it.
import type { EmailAttachmentInput } from "../data/webService";

export type ComposeAttachment = EmailAttachmentInput & { contentType: string };

// The web service takes up to 20 MB of base64 per file.
export const MAX_FILE_BYTES = 15 * 1024 * 1024;

/** Attachments that still carry their content; a listed copy without it cannot be sent again. */
export function splitAttachments(list: unknown[] | null | undefined): { kept: ComposeAttachment[]; missing: string[] } {
  const kept: ComposeAttachment[] = [];
  const missing: string[] = [];
  for (const a of list ?? []) {
    const o = (a ?? {}) as Record<string, unknown>;
    const filename = typeof o.filename === "string" ? o.filename : typeof o.name === "string" ? o.name : "";
    const content = typeof o.content === "string" ? o.content : "";
    const type = typeof o.contentType === "string" ? o.contentType : typeof o.type === "string" ? o.type : "";
    if (filename && content) kept.push({ filename, content, contentType: type || "application/octet-stream" });
    else if (filename) missing.push(filename);
  }
  return { kept, missing };
}

export function readFileAsAttachment(file: File): Promise<ComposeAttachment> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve({ filename: file.name, content: url.slice(url.indexOf(",") + 1), contentType: file.type || "application/octet-stream" });
    };
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}.`));
    reader.readAsDataURL(file);
  });
}
