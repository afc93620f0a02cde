// "/": what the product is, for a visitor; a signed-in user is sent on to the shop.
import { useEffect } from "react";
import { Link, useNavigate } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { PublicLayout } from "./PublicLayout";
import { landingRedirect } from "./landingRedirect";

const FEATURES = [
  ["Repair tracking", "Book devices in, follow every repair from intake to collection, and tell customers when it is ready."],
  ["Till and sales", "A fast till for sales, refunds and exchanges, with split payments and card terminals."],
  ["Inventory", "Stock levels, batches, reorder points and supplier orders in one place."],
  ["Barcode scanning", "Scan products, receipts and repair tickets from any page with a USB or Bluetooth scanner."],
  ["Thermal receipts", "Print receipts, tickets and labels straight to your receipt and label printers."],
  ["Security and offline work", "Staff PINs, roles and an app lock; keep selling when the connection drops, and sync later."],
];

function LandingPageRedirect() {
  const { user, loading, activeShop, shops } = useAuth();
  const navigate = useNavigate();
  const to = landingRedirect({ loading, signedIn: !!user, hasActiveShop: !!activeShop, shopCount: shops.length });
  useEffect(() => {
    if (to) navigate(to, { replace: true });
  }, [to, navigate]);
  return null;
}

export function HomePage() {
  return (
    <PublicLayout updates>
      <LandingPageRedirect />
      <section className="public-hero">
        <h1>Point of Sale & Repair Management</h1>
        <p className="public-muted">The till, repairs and stock of an independent repair shop or retailer, on every device you own.</p>
        <Link className="public-button" to="/get-started">
          Get Started Free
        </Link>
      </section>
      <section className="public-grid" aria-label="Features">
        {FEATURES.map(([title, text]) => (
          <div className="public-card" key={title}>
            <h3>{title}</h3>
            <p>{text}</p>
          </div>
        ))}
      </section>
      <section className="public-card">
        <h2>Works with Halvorine CRM</h2>
        <p>Link your shop to Halvorine CRM to see a customer's history and open their record from the customers page.</p>
      </section>
      <section>
        <h2>Download</h2>
        <p>
          Install Halvo POS on macOS, Windows, Linux, Android or iOS, or use it in your browser. <Link to="/downloads">All downloads</Link>
        </p>
      </section>
    </PublicLayout>
  );
}
