// "/security": how the product keeps shops' data safe, and how to report a problem.
import { SUPPORT_EMAIL } from "../data/config";
import { PublicLayout } from "./PublicLayout";

const TOPICS = [
  ["Encryption", "Data travels over TLS and is encrypted at rest by our hosting provider. PINs and passwords are kept only as hashes."],
  ["Role-based access", "Every staff member has a role; each role reaches only the pages and actions the shop owner allows."],
  ["Audit logging", "Administrative actions and security events are logged with who did what and when."],
  ["Infrastructure", "The service runs in UK and EU data centres with daily backups and row-level access rules for every shop."],
  ["Compliance", "We process personal data under UK GDPR and offer a data-processing agreement to every shop."],
];

export function SecurityPage() {
  return (
    <PublicLayout>
      <article className="public-prose">
        <h1>Security</h1>
        {TOPICS.map(([title, text]) => (
          <section key={title}>
            <h2>{title}</h2>
            <p>{text}</p>
          </section>
        ))}
        <section>
          <h2>Reporting a security issue</h2>
          <p>
            Write to <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a> or use the contact form with the category "Security Report". We
            answer within 4 hours.
          </p>
        </section>
      </article>
    </PublicLayout>
  );
}
