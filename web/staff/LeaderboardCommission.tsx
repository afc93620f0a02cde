// A member's commission on the leaderboard: the figures, the receipts they come from, and the drawer
// that lists them.
import { type ReactNode } from "react";
import { Link } from "react-router-dom";
import { groupCommissionByReceipt, summarizeCommissionByStaff, type CommissionMatch } from "./commission";

export function Commission(props: {
  bundles: {
    rule: { id: string; label: string; trigger_amount: number; bonus_amount: number };
    trigger: CommissionMatch[];
    bonus: CommissionMatch[];
  }[];
  products: {
    rule: { id: string; name: string; commission_type: string; commission_fixed_amount: number; commission_rate: number };
    matches: CommissionMatch[];
  }[];
  money: (n: number) => string;
  open: (title: string, matches: CommissionMatch[]) => void;
}) {
  const { money } = props;
  if (!props.bundles.length && !props.products.length) return null;
  return (
    <section className="staff-box" data-testid="commission">
      {props.bundles.length > 0 && (
        <>
          <h2>Repair accessory commission</h2>
          <p className="muted">
            Credited to whoever added the product on the repair; if it was only sold at payment, to whoever took that sale. Glass and case
            on the same repair job pair together (ticket adder gets credit; POS-only lines credit the cashier). Capped at £1.50 per job by
            default (£1 glass + £0.50 accessory). Fully paid repairs only. Refunds on repair-linked sales reverse commission; retail-only
            refunds do not. Tap a card for each sale.
          </p>
          <div className="staff-cards">
            {props.bundles.map((b) => {
              const all = [...b.trigger, ...b.bonus];
              const staff = summarizeCommissionByStaff(all);
              const units = (list: CommissionMatch[]) => list.reduce((s, m) => s + m.qty, 0);
              return (
                <button key={b.rule.id} className="staff-card" onClick={() => props.open(b.rule.label, all)}>
                  <strong>{b.rule.label}</strong>
                  <span>
                    £{b.rule.trigger_amount.toFixed(2)} glass + £{b.rule.bonus_amount.toFixed(2)} case
                  </span>
                  {all.length === 0 ? (
                    <span className="muted">No qualifying sales this period</span>
                  ) : (
                    <>
                      <span>
                        Glass {units(b.trigger)} · Case bonus {units(b.bonus)}
                      </span>
                      <span>Commission {money(staff.reduce((s, x) => s + x.commission, 0))}</span>
                      {staff.slice(0, 6).map((s) => (
                        <span key={s.staffId} className="muted">
                          {s.name}: {money(s.commission)}
                        </span>
                      ))}
                    </>
                  )}
                </button>
              );
            })}
          </div>
        </>
      )}
      {props.products.length > 0 && (
        <>
          <h2>Product commission</h2>
          <div className="staff-cards">
            {props.products.map(({ rule, matches }) => {
              const staff = summarizeCommissionByStaff(matches);
              const sum = (k: "units" | "revenue" | "commission") => staff.reduce((s, x) => s + x[k], 0);
              return (
                <button key={rule.id} className="staff-card" onClick={() => props.open(rule.name, matches)}>
                  <strong>{rule.name}</strong>
                  <span>
                    {rule.commission_type === "fixed" ? `${money(rule.commission_fixed_amount)}/unit` : `${rule.commission_rate}%`}
                  </span>
                  {matches.length === 0 ? (
                    <span className="muted">No sales with repairs this period</span>
                  ) : (
                    <>
                      <span>
                        {sum("units")} sold · {money(sum("revenue"))} · commission {money(sum("commission"))}
                      </span>
                      {[...staff]
                        .sort((a, b) => b.units - a.units)
                        .slice(0, 6)
                        .map((s) => (
                          <span key={s.staffId} className="muted">
                            {s.name}: {s.units}
                          </span>
                        ))}
                    </>
                  )}
                </button>
              );
            })}
          </div>
        </>
      )}
    </section>
  );
}

export function ReceiptList({ matches, money }: { matches: CommissionMatch[]; money: (n: number) => string }) {
  const groups = groupCommissionByReceipt(matches);
  return (
    <>
      <p className="muted">
        {groups.length} receipt(s) · {matches.length} line(s)
      </p>
      <ul className="staff-lines">
        {groups.map((g) => (
          <li key={g.key}>
            <strong>{g.matches.map((m) => `${m.productName} × ${m.qty}`).join(" · ")}</strong> {money(g.lineTotal)} · commission{" "}
            {money(g.commission)} · {g.matches[0].staffName || "Staff"} · {new Date(g.matches[0].at).toLocaleString("en-GB")}
            {g.receiptNumber && (
              <>
                {" "}
                <Link to={`/sales-records?receipt=${encodeURIComponent(g.receiptNumber)}&from=staff`}>View receipt #{g.receiptNumber}</Link>
              </>
            )}
          </li>
        ))}
      </ul>
    </>
  );
}

export function Drawer({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <div className="staff-drawer" role="dialog" aria-label={title}>
      <header>
        <h3>{title}</h3>
        <button onClick={onClose}>Close</button>
      </header>
      {children}
    </div>
  );
}
