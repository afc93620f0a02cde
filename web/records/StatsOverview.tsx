// The statistics overview's figures: the money in and out, profit and repair work, the payment
// methods, the daily trend and the quick totals.
import type { ReactNode } from "react";
import type { SalesAnalytics } from "../analytics/salesAnalytics";

export function StatsOverview(props: {
  analytics: SalesAnalytics;
  money: (n: number) => string;
  cell: (n: number) => ReactNode;
  outs: (n: number) => string;
  onTradeIns: () => void;
  onExportPayments: () => void;
}) {
  const { analytics: a, money, cell, outs } = props;
  return (
    <>
      <div className="records-cards" data-testid="stats-figures">
        <div className="records-card">
          Net sales (in)<strong>{money(a.netSales)}</strong>
          <small>{a.transactionCount} transactions</small>
        </div>
        <div className="records-card">
          Refunds (out)<strong>{outs(a.refunds)}</strong>
          <small>Receipt & manual refunds</small>
        </div>
        <button className="records-card" onClick={props.onTradeIns}>
          Trade-ins (out)<strong>{outs(a.tradeInsOut)}</strong>
          <small>Credits / buy-from-customer — tap to view</small>
        </button>
        <div className="records-card">
          Gross profit<strong>{money(a.grossProfit)}</strong>
          <small>Cost {money(a.totalCost)}</small>
        </div>
        <div className="records-card">
          Repair services<strong>{money(a.repairLabourGross)}</strong>
          <small>Across {a.repairCount} repairs</small>
        </div>
        <div className="records-card">
          Repair parts & accessories<strong>{money(a.repairAccessoriesGross)}</strong>
          <small>Profit {money(a.repairAccessoriesProfit)}</small>
        </div>
      </div>

      <div className="records-charts">
        <section className="records-section">
          <h2>By payment method</h2>
          <p>Cross-check cash in till and card machine totals. Split sales are broken out by cash, card, bank, and invoice.</p>
          {a.paymentBreakdown.length === 0 ? (
            <p>No payments in this period.</p>
          ) : (
            <table>
              <tbody>
                {a.paymentBreakdown.map((p) => (
                  <tr key={p.method}>
                    <td>
                      {p.label} ({p.transactionCount})
                    </td>
                    <td className="num">{cell(p.amount)}</td>
                  </tr>
                ))}
                <tr>
                  <td>
                    <b>All methods</b>
                  </td>
                  <td className="num">
                    <b>{cell(a.paymentBreakdown.reduce((s, p) => s + p.amount, 0))}</b>
                  </td>
                </tr>
              </tbody>
            </table>
          )}
          <button onClick={props.onExportPayments}>Export payments</button>
        </section>
        <section className="records-section">
          <h2>Daily trend</h2>
          {a.dailyTrend.length === 0 ? (
            <p>No sales in this period.</p>
          ) : (
            <table>
              <tbody>
                {a.dailyTrend.slice(-31).map((d) => (
                  <tr key={d.date}>
                    <td>{d.date}</td>
                    <td className="num">{cell(d.gross)}</td>
                    <td className="num">({cell(d.profit)} profit)</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
        <section className="records-section">
          <h2>Quick totals</h2>
          <p>Same period as filters above</p>
          <table>
            <tbody>
              <tr>
                <td>Money in (net sales)</td>
                <td className="num">{cell(a.netSales)}</td>
              </tr>
              <tr>
                <td>Refunds (out)</td>
                <td className="num">{outs(a.refunds)}</td>
              </tr>
              <tr>
                <td>Trade-ins (out)</td>
                <td className="num">{outs(a.tradeInsOut)}</td>
              </tr>
              <tr>
                <td>Net after outs</td>
                <td className="num">{cell(a.netAfterOuts)}</td>
              </tr>
              <tr>
                <td>Retail & POS</td>
                <td className="num">{cell(a.retailGross)}</td>
              </tr>
            </tbody>
          </table>
        </section>
      </div>
    </>
  );
}
