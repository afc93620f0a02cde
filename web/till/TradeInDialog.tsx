// "Trade-in / buy from customer": what was taken in, what it was worth, and who
// sold it. The last seller of this browser session is offered again, so that
// a customer trading in several things is typed once.
import { useState } from "react";
import { readMoneyText } from "../shared/money";
import { readStoredJson, writeStored } from "../shared/storage";
import { isTradeInLine, makeTradeInLine, type BasketLine, type TradeInContact } from "../sale/basket";
import { Dialog } from "../shared/Dialog";
import { MoneyInput, useLargeAmountCheck } from "../shared/MoneyInput";

export const LAST_TRADE_IN_SELLER_KEY = "halvorine-pos-last-trade-in-seller";
const EMAIL = /^\S+@\S+\.\S+$/;

const filled = (c: TradeInContact | null | undefined): c is TradeInContact =>
  !!c && Object.values(c).some((v) => typeof v === "string" && v.trim() !== "");

/** The seller to offer: the latest trade-in line's, else the last one of this session. */
function offeredTradeInSeller(basket: BasketLine[]): TradeInContact | null {
  for (let i = basket.length - 1; i >= 0; i--) {
    const c = basket[i].trade_in_contact;
    if (isTradeInLine(basket[i]) && filled(c)) return c;
  }
  const last = readStoredJson<TradeInContact>("session", LAST_TRADE_IN_SELLER_KEY);
  return filled(last) ? last : null;
}

function rememberTradeInSeller(contact: TradeInContact | null | undefined): void {
  if (filled(contact)) writeStored("session", LAST_TRADE_IN_SELLER_KEY, JSON.stringify(contact));
}

function sellerName(c: TradeInContact): string {
  const name = [c.first_name, c.last_name]
    .map((s) => (s ?? "").trim())
    .filter(Boolean)
    .join(" ");
  return name || (c.phone ?? "").trim() || (c.email ?? "").trim();
}

export function TradeInDialog(props: {
  symbol: string;
  money: (n: number) => string;
  basket: BasketLine[];
  description?: string;
  onClose: () => void;
  /** `checkout` is true for "Add & checkout". */
  onAdd: (line: BasketLine, checkout: boolean) => void;
}) {
  const [what, setWhat] = useState(props.description ?? "");
  const [note, setNote] = useState("");
  const [amount, setAmount] = useState("");
  const [first, setFirst] = useState("");
  const [last, setLast] = useState("");
  const [phone, setPhone] = useState("");
  const [email, setEmail] = useState("");
  const [error, setError] = useState<string | null>(null);
  // Offered only when the dialog opens: the basket was empty, or who sold last.
  const [openedEmpty] = useState(props.basket.length === 0);
  const [seller] = useState(() => offeredTradeInSeller(props.basket));
  const large = useLargeAmountCheck(props.money);

  const add = (checkout: boolean) => {
    if (!what.trim()) return setError("Describe what was taken in.");
    const read = readMoneyText(amount);
    if (!read.ok) return setError(read.error);
    const value = read.value ?? 0;
    if (!(value > 0)) return setError("Enter a valid trade-in amount.");
    if (email.trim() && !EMAIL.test(email.trim())) return setError("Enter a valid email address, or leave it blank.");
    if (!large.take(value)) return setError(null);
    const contact = { first_name: first.trim(), last_name: last.trim(), phone: phone.trim(), email: email.trim() };
    rememberTradeInSeller(contact);
    props.onAdd(makeTradeInLine({ description: what, note, amount: value, contact }), checkout);
  };
  const applySeller = (c: TradeInContact) => {
    setFirst(c.first_name ?? "");
    setLast(c.last_name ?? "");
    setPhone(c.phone ?? "");
    setEmail(c.email ?? "");
  };
  return (
    <Dialog title="Trade-in / buy from customer" onClose={props.onClose} testId="till-trade-in">
      <label>
        What was taken in *
        <input value={what} onChange={(e) => setWhat(e.target.value)} />
      </label>
      <label>
        Extra details / note (optional)
        <input value={note} maxLength={200} onChange={(e) => setNote(e.target.value)} />
      </label>
      <label>
        Amount paid / credit ({props.symbol}) *
        <MoneyInput
          text={amount}
          onText={(t) => {
            setAmount(t);
            large.reset();
          }}
        />
      </label>
      {large.question && (
        <p className="till-warn" role="alert">
          {large.question}
        </p>
      )}
      {seller && (
        <button type="button" className="till-link" onClick={() => applySeller(seller)}>
          Use seller details from {sellerName(seller)}
        </button>
      )}
      <div className="till-row">
        <input placeholder="First name" value={first} onChange={(e) => setFirst(e.target.value)} />
        <input placeholder="Last name" value={last} onChange={(e) => setLast(e.target.value)} />
        <input placeholder="Contact number" value={phone} onChange={(e) => setPhone(e.target.value)} />
        <input placeholder="Email" value={email} onChange={(e) => setEmail(e.target.value)} />
      </div>
      {error && <div className="till-warn">{error}</div>}
      <div className="till-checkout-actions">
        <button type="button" className={openedEmpty ? "" : "till-primary"} onClick={() => add(false)}>
          Add trade-in
        </button>
        {openedEmpty && (
          <button type="button" className="till-primary" onClick={() => add(true)}>
            Add & checkout
          </button>
        )}
      </div>
    </Dialog>
  );
}
