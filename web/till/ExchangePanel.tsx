// The till's exchange panel, beside the basket that holds the replacements:
// the receipt, the lines coming back, the reason, the difference and how it is
// settled, and the complete button.
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { TerminalOverlayView } from "./CheckoutPanel";
import { SplitEditor } from "../sale/SplitEditor";
import { RefundPinDialog } from "../transactions/RefundPinDialog";
import { choiceValue } from "../transactions/refundSelection";
import type { ExchangeMode } from "./useExchangeMode";
import "../transactions/transactions.css";

export function ExchangePanel(props: { exchange: ExchangeMode; settings: ShopSettings | null; money: (n: number) => string }) {
  const x = props.exchange;
  const { money } = props;
  const reasons = (settingValue<string[]>(props.settings, "return_reasons") ?? []).filter((r) => typeof r === "string");
  return (
    <section className="till-exchange" data-testid="till-exchange">
      {/* The body scrolls on its own; the complete button stays below it, covering nothing. */}
      <div className="till-exchange-body">
        <h3>
          Exchange{" "}
          <button type="button" data-testid="till-exchange-leave" onClick={x.leave}>
            Back to sale
          </button>
        </h3>
        {!x.sale && (
          <div className="till-refund-lookup">
            <EnterField
              label="Exchange receipt number"
              placeholder="Enter receipt number or scan barcode..."
              value={x.code}
              onChange={x.setCode}
              onEnter={() => void x.lookup(x.code)}
            />
            <button type="button" data-testid="till-exchange-lookup" onClick={() => void x.lookup(x.code)}>
              Lookup
            </button>
          </div>
        )}
        {x.message && <p role="status">{x.message}</p>}
        {x.several.length > 0 && (
          <ul>
            {x.several.map((c) => (
              <li key={c.id}>
                <button type="button" onClick={() => void x.start(c)}>
                  {c.receipt_number} · {new Date(String(c.created_at ?? "")).toLocaleString("en-GB")} · {money(Number(c.total_amount) || 0)}
                </button>
              </li>
            ))}
          </ul>
        )}
        {x.sale && (
          <>
            <p>
              Original Receipt {x.sale.receipt_number} · {money(Number(x.sale.total_amount) || 0)}
            </p>
            <ul className="till-found-lines" data-testid="till-exchange-returns">
              {x.choices.map((c) => (
                <li key={c.key}>
                  <label className="tx-choice">
                    <input type="checkbox" checked={c.selected} onChange={() => x.toggle(c.key)} />
                    {c.line.name ?? "Item"}
                  </label>
                  <span>
                    <button type="button" aria-label={`Fewer ${c.line.name ?? "Item"}`} onClick={() => x.setQty(c.key, c.qty - 1)}>
                      −
                    </button>
                    {c.qty}
                    <button type="button" aria-label={`More ${c.line.name ?? "Item"}`} onClick={() => x.setQty(c.key, c.qty + 1)}>
                      +
                    </button>{" "}
                    {money(choiceValue(c))}
                  </span>
                </li>
              ))}
            </ul>
            <EnterField
              label="Replacement"
              placeholder="Search or scan barcode for replacement…"
              value={x.replacement}
              onChange={x.setReplacement}
              onEnter={x.addReplacement}
            />
            {x.replacement.trim().length >= 2 &&
              (x.replacementMatches.length > 0 ? (
                <ul className="till-exchange-matches" data-testid="till-exchange-matches">
                  {x.replacementMatches.map((item) => (
                    <li key={item.id}>
                      <button type="button" onClick={() => x.takeReplacement(item)}>
                        {item.item_name} · {money(Number(item.retail_price) || 0)}
                      </button>
                    </li>
                  ))}
                </ul>
              ) : (
                <p role="status">No product matches “{x.replacement.trim()}”. Check the name, or scan its barcode.</p>
              ))}
            <label>
              Exchange reason
              <select value={x.reason} onChange={(e) => x.setReason(e.target.value)}>
                <option value="">—</option>
                {reasons.map((r) => (
                  <option key={r} value={r}>
                    {r}
                  </option>
                ))}
                <option value="__other">Other...</option>
              </select>
            </label>
            {x.reason === "__other" && (
              <input placeholder="Enter custom reason..." value={x.otherReason} onChange={(e) => x.setOtherReason(e.target.value)} />
            )}
            <label className="tx-choice">
              <input type="checkbox" checked={x.faulty} onChange={(e) => x.setFaulty(e.target.checked)} />
              Faulty return — do NOT restock item(s)
            </label>
            <dl className="tx-summary" data-testid="till-exchange-money">
              <dt>Return value</dt>
              <dd>{money(x.returnValue)}</dd>
              <dt>New items</dt>
              <dd>{money(x.newTotal)}</dd>
              <dt>{x.settlement === "even" ? "Even exchange" : x.settlement === "collect" ? "Customer owes" : "Credit due"}</dt>
              <dd data-testid="till-exchange-difference">{money(Math.abs(x.difference))}</dd>
            </dl>
            {x.settlement !== "even" && (
              <>
                <p>
                  {x.settlement === "collect"
                    ? "How will the customer pay the difference?"
                    : "How will you credit / refund the difference?"}
                </p>
                <div className="till-methods">
                  {x.methods.map((m) => (
                    <button
                      type="button"
                      key={m.value}
                      data-testid={`till-exchange-method-${m.value}`}
                      className={x.method === m.value ? "till-method active" : "till-method"}
                      onClick={() => x.setMethod(m.value)}
                    >
                      {m.label}
                    </button>
                  ))}
                </div>
                {x.method === "mixed" && x.settlement === "collect" && (
                  <SplitEditor
                    lines={x.splitLines}
                    due={x.difference}
                    money={money}
                    onChange={x.setSplitLines}
                    valid={!x.completeLabel.startsWith("Split")}
                    onTextOk={NO_OP}
                  />
                )}
                {x.usesTerminal && (
                  <label className="till-terminal-choice">
                    Select terminal
                    <select
                      data-testid="till-exchange-terminal"
                      value={x.gatewayId ?? ""}
                      onChange={(e) => x.setGatewayId(e.target.value || null)}
                    >
                      <option value="">{x.method === "mixed" ? "Card part keyed on the terminal" : "—"}</option>
                      {x.gateways.map((g) => (
                        <option key={g.id} value={g.id}>
                          {g.label}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
              </>
            )}
            {x.terminal && <TerminalOverlayView checkout={x} total={money(x.terminal.amount ?? x.difference)} />}
            {x.askPin && <RefundPinDialog settings={x.pinSettings} onAuthorised={x.onPinAuthorised} onCancel={x.onPinCancel} />}
          </>
        )}
      </div>
      {x.sale && (
        <button
          type="button"
          className="till-primary"
          data-testid="till-exchange-complete"
          disabled={x.busy || x.blocked}
          onClick={() => void x.complete()}
        >
          {x.completeLabel}
        </button>
      )}
    </section>
  );
}

const NO_OP = () => undefined;

/** A text field whose Enter does the field's one thing. */
function EnterField(props: { label: string; placeholder: string; value: string; onChange: (v: string) => void; onEnter: () => void }) {
  return (
    <input
      aria-label={props.label}
      placeholder={props.placeholder}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") props.onEnter();
      }}
    />
  );
}
