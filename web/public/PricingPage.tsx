// "/pricing": where a visitor asks about plans; the sales team answers through the contact form.
import { Link } from "react-router-dom";
import { PublicLayout } from "./PublicLayout";

export function PricingPage() {
  return (
    <PublicLayout>
      <section className="public-hero">
        <h1>Pricing</h1>
        <p className="public-muted">Start free with every feature, then tell us about your shop and we will quote a plan that fits it.</p>
        <div className="public-actions">
          <Link className="public-button" to="/get-started">
            Get Started Free
          </Link>
          <Link to="/contact">Ask Sales &amp; Pricing</Link>
        </div>
      </section>
    </PublicLayout>
  );
}
