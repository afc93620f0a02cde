// The shop's default repair e-mails (subject and HTML body with {{placeholders}}).

export interface EmailTemplate {
  subject: string;
  body: string;
}

export interface ReadyEmailTemplate extends EmailTemplate {
  id: string;
  name: string;
}

export const DEFAULT_REPAIR_WELCOME_EMAIL: EmailTemplate = {
  subject: "Your repair ticket — {{ticket_number}}",
  body: "Hello {{customer_name}},<br><br>Thank you for choosing {{shop_name}}. Your device has been booked in for repair and we will keep you updated.<br><br>Please find your repair ticket attached as a PDF for your records.<br><br>If you have any questions, contact us at {{shop_phone}}.<br><br>Kind regards,<br>{{current_staff_name}}<br>{{shop_name}}",
};

function row(label: string, value: string): string {
  return `<tr><td style="padding:6px 0;color:#6b7280;">${label}</td><td style="padding:6px 0;text-align:right;font-weight:600;">${value}</td></tr>`;
}

function card(heading: string, paragraphs: string[], rows: string, after: string[], footer: string): string {
  return [
    '<div style="max-width:600px;margin:0 auto;font-family:Arial,sans-serif;color:#111827;">',
    '<div style="background:#059669;color:#ffffff;padding:20px;text-align:center;">',
    '<div style="font-size:20px;font-weight:700;">{{shop_name}}</div>',
    '<div style="font-size:13px;opacity:0.9;">Service &amp; Support</div></div>',
    '<div style="padding:24px;">',
    `<h2 style="margin:0 0 12px;">${heading}</h2>`,
    ...paragraphs.map((p) => `<p>${p}</p>`),
    `<table style="width:100%;background:#f3f4f6;border-radius:8px;padding:12px;">${rows}</table>`,
    ...after.map((p) => `<p>${p}</p>`),
    "</div>",
    `<div style="padding:16px;text-align:center;font-size:12px;color:#6b7280;">${footer}</div>`,
    "</div>",
  ].join("");
}

export const DEFAULT_REPAIR_INTAKE_EMAIL: EmailTemplate = {
  subject: "Ticket Confirmation — {{ticket_number}}",
  body: card(
    "Ticket Confirmation",
    ["Hi {{customer_name}},", "Your item has been checked in. Here are your ticket details:"],
    row("Ticket #", "{{ticket_number}}") +
      row("Item", "{{device}}") +
      row("Reference", "{{imei}}") +
      row("Colour", "{{colour}}") +
      row("Quoted Price", "{{due}}") +
      row("Status", "{{status}}"),
    ["You can track your ticket status anytime by scanning the QR code on your receipt or visiting our store."],
    "{{shop_name}}<br>{{shop_address}}<br>{{shop_phone}}<br><br>This email was sent from {{shop_name}} POS system.",
  ),
};

export const DEFAULT_READY_EMAIL_TEMPLATES: ReadyEmailTemplate[] = [
  {
    id: "default-ready",
    name: "Professional — Ready for Collection",
    subject: "Your ticket is ready for collection — {{ticket_number}}",
    body: card(
      "Good News — Your Ticket is Ready!",
      ["Hi {{customer_name}},", "Your item has been completed and passed all quality checks. It's ready for collection."],
      row("Ticket #", "{{ticket_number}}") + row("Item", "{{device}}") + row("Status", "Ready for Collection"),
      [],
      "{{shop_name}}",
    ),
  },
];
