// "/contact": the contact channels and the contact form.
import { useState, type FormEvent } from "react";
import { MessageToast, type ToastMessage } from "../auth/MessageToast";
import { submitContactForm, type ContactForm } from "../data/emailSend";
import { SUPPORT_EMAIL } from "../data/config";
import { PublicLayout } from "./PublicLayout";
import { shownBackendError } from "../data/backendErrors";

const CONTACT_CATEGORIES: [string, string][] = [
  ["General", "General Enquiry"],
  ["Sales", "Sales & Pricing"],
  ["Support", "Technical Support"],
  ["Security", "Security Report"],
  ["Privacy", "Privacy / DPO"],
  ["Abuse/DMCA", "Abuse or DMCA"],
  ["Partnership", "Partnership"],
  ["Other", "Other"],
];

const CHANNELS = [
  ["Support", "Within 24 hours"],
  ["Sales", "Within 1 business day"],
  ["Security", "Within 4 hours"],
  ["Abuse / DMCA", "Within 48 hours"],
];

const EMPTY: ContactForm = { name: "", email: "", category: "General", subject: "", message: "" };

export function ContactPage() {
  const [form, setForm] = useState<ContactForm>(EMPTY);
  const [sending, setSending] = useState(false);
  const [toast, setToast] = useState<ToastMessage | null>(null);
  const set = (key: keyof ContactForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setSending(true);
    try {
      const result = await submitContactForm(form);
      if (result.success) {
        setToast({ type: "success", text: result.message || "Message sent successfully." });
        if (!result.queued) setForm(EMPTY);
      } else {
        setToast({ type: "error", text: shownBackendError(result.error, "Failed to send message.") });
      }
    } catch (err) {
      setToast({ type: "error", text: shownBackendError(err, "Something went wrong.") });
    } finally {
      setSending(false);
    }
  };

  return (
    <PublicLayout>
      <h1>Contact us</h1>
      <section className="public-grid" aria-label="Channels">
        {CHANNELS.map(([name, time]) => (
          <div className="public-card" key={name}>
            <h3>{name}</h3>
            <p className="public-muted">{time}</p>
            <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>
          </div>
        ))}
      </section>
      <form className="contact-form" onSubmit={(e) => void submit(e)}>
        <label>
          Your Name
          <input required value={form.name} onChange={set("name")} />
        </label>
        <label>
          Email Address
          <input required type="email" value={form.email} onChange={set("email")} />
        </label>
        <label>
          Category
          <select value={form.category} onChange={set("category")}>
            {CONTACT_CATEGORIES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Subject
          <input required placeholder="How can we help?" value={form.subject} onChange={set("subject")} />
        </label>
        <label>
          Message
          <textarea required rows={6} placeholder="Tell us more about your enquiry..." value={form.message} onChange={set("message")} />
        </label>
        <button type="submit" className="public-button" disabled={sending}>
          {sending ? "Sending..." : "Send Message"}
        </button>
      </form>
      <MessageToast message={toast} onClose={() => setToast(null)} closeOnActivity={false} />
    </PublicLayout>
  );
}
