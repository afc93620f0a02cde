// "/guide": the user guide, with a table of contents on wide screens.
import { PublicLayout } from "./PublicLayout";
import { GuideToc } from "./GuideToc";

const SECTIONS = [
  [
    "setup",
    "First-time setup",
    "Create your account, choose your business type, name your shop and set the staff PINs. Then add your printers under Settings → Hardware.",
  ],
  ["dashboard", "Dashboard", "The first screen of the day: today's takings, repairs due and a search across repairs, stock and customers."],
  [
    "repairs",
    "Repairs",
    "Book a device in from the repairs page, print its ticket, and move it through the statuses until it is collected and paid.",
  ],
  ["till", "The till", "Add items by tile, search or scan, take payment in cash, by card or split, and print or e-mail the receipt."],
  ["inventory", "Inventory", "Keep stock with batches and reorder points; scanning a barcode finds the item."],
  ["customers", "Customers", "Every customer with their repairs and purchases; find one by name, phone or e-mail."],
  ["reports", "Reports", "Takings, sales by category and staff, and the end-of-day report."],
  ["settings", "Settings", "Shop details, receipts, payments, staff and roles, security and integrations."],
  [
    "offline",
    "Offline mode",
    "Keep working without a connection: sales and repairs are kept on the device and sent when you are back online.",
  ],
  ["shortcuts", "Keyboard shortcuts", "Scan anywhere to open a repair or receipt; Enter completes a payment on the till's keypad."],
  [
    "faq",
    "Common questions",
    "Forgotten your PIN? Ask the shop owner to reset it under Settings → People. Printer not printing? Run the test print under Settings → Hardware.",
  ],
];

export function GuidePage() {
  return (
    <PublicLayout>
      <h1>User Guide</h1>
      <div className="guide-layout">
        <article className="public-prose">
          {SECTIONS.map(([id, title, text]) => (
            <section key={id} id={id} data-guide-section>
              <h2>{title}</h2>
              <p>{text}</p>
            </section>
          ))}
        </article>
        <GuideToc sections={SECTIONS.map(([id, title]) => ({ id, title }))} />
      </div>
    </PublicLayout>
  );
}
