// The insights tab's tables: the top products and every category with its share and growth.
import type { StatsSummary } from "../analytics/statsSession";

export function StatsInsightsTables({ summary, topN, money }: { summary: StatsSummary; topN: number; money: (n: number) => string }) {
  return (
    <>
      <section className="records-section">
        <h3>Top {topN} products</h3>
        {summary.topProducts.length === 0 ? (
          <p>No products in this period.</p>
        ) : (
          <table className="records-table">
            <thead>
              <tr>
                <th>Product</th>
                <th>Category</th>
                <th>Units</th>
                <th>Gross</th>
                <th>Margin</th>
              </tr>
            </thead>
            <tbody>
              {summary.topProducts.map((p) => (
                <tr key={p.key}>
                  <td>{p.label}</td>
                  <td>{p.category}</td>
                  <td className="num">{p.units}</td>
                  <td className="num">{money(p.gross)}</td>
                  <td className="num">{p.marginPct}%</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>

      <section className="records-section">
        <h3>All categories (Overview-linked)</h3>
        <table className="records-table">
          <thead>
            <tr>
              <th>Category</th>
              <th>Units</th>
              <th>Gross</th>
              <th>Profit</th>
              <th>Share</th>
              <th>Growth</th>
            </tr>
          </thead>
          <tbody>
            {summary.categories.map((c) => (
              <tr key={c.category}>
                <td>{c.category}</td>
                <td className="num">{c.units}</td>
                <td className="num">{money(c.gross)}</td>
                <td className="num">{money(c.profit)}</td>
                <td className="num">{Math.round(c.sharePct)}%</td>
                <td className="num">{c.growthPct === null ? "—" : `${c.growthPct >= 0 ? "+" : ""}${Math.round(c.growthPct)}%`}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </>
  );
}
