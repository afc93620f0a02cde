// /select-shop: the shops this user may open.
import { useEffect, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import bcrypt from "bcryptjs";
import { addStaffMember, shopNamesById } from "./authService";
import { useAuth } from "./AuthContext";
import type { ShopSummary } from "./shops";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";

const TYPE_LABELS: Record<string, string> = {
  phone_repair: "Phone Repair",
  electronics_repair: "Electronics Repair",
  computer_repair: "Computer Repair",
  vehicle_garage: "Vehicle Garage",
  retail: "Retail",
  general: "General Business",
  custom: "Custom",
};

const shopTypeLabel = (type: string | null | undefined) => (type && TYPE_LABELS[type]) || "Shop";

function shopInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((w) => w[0] ?? "")
    .join("")
    .toUpperCase();
}

function InviteStaff({ shop }: { shop: ShopSummary }) {
  const [first, setFirst] = useState("");
  const [last, setLast] = useState("");
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("sales");
  const [pin, setPin] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const invite = async () => {
    if (!first.trim() || !last.trim()) return setNote("First and last name are required.");
    if (pin.length < 4) return setNote("PIN must be at least 4 digits.");
    try {
      const pin_code_hash = await bcrypt.hash(pin, 10);
      const refused = await addStaffMember({
        shop_id: shop.id,
        first_name: first.trim(),
        last_name: last.trim(),
        email: email.trim() || null,
        role,
        pin_code_hash,
      });
      if (refused) return setNote(refused);
      setNote(`${first.trim()} ${last.trim()} has been invited as ${role}. They can log in using their staff PIN.`);
      setFirst("");
      setLast("");
      setEmail("");
      setRole("sales");
      setPin("");
    } catch (e) {
      setNote(shownBackendError(e, "Failed to invite staff member."));
    }
  };
  return (
    <details className="invite-staff">
      <summary>Invite Staff</summary>
      <input placeholder="First name" value={first} onChange={(e) => setFirst(e.target.value)} />
      <input placeholder="Last name" value={last} onChange={(e) => setLast(e.target.value)} />
      <input placeholder="Email (optional)" value={email} onChange={(e) => setEmail(e.target.value)} />
      <select value={role} onChange={(e) => setRole(e.target.value)}>
        <option value="sales">sales</option>
        <option value="technician">technician</option>
        <option value="manager">manager</option>
      </select>
      <input placeholder="Initial PIN" inputMode="numeric" value={pin} onChange={(e) => setPin(e.target.value.replace(/\D/g, ""))} />
      <button onClick={() => void invite()}>Invite</button>
      {note && <p>{note}</p>}
    </details>
  );
}

export function SelectShopPage() {
  const { user, loading, shops, activeShop, setActiveShop, isAdmin, isOwner } = useAuth();
  const navigate = useNavigate();
  const [names, setNames] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);

  useEffect(() => {
    if (loading) return;
    if (!user) navigate("/login", { replace: true });
    else if (activeShop && !opening) navigate("/dashboard", { replace: true });
  }, [loading, user, activeShop, opening, navigate]);

  const ids = shops.map((s) => s.id).join(",");
  useEffect(() => {
    if (!ids) return;
    void (async () => {
      try {
        setNames(await shopNamesById(ids.split(",")));
      } catch {
        // the shops' own names stand
      }
    })();
  }, [ids]);

  const open = async (id: string) => {
    setOpening(id);
    try {
      await setActiveShop(id);
      navigate("/dashboard");
    } catch (e) {
      setError(shownBackendError(e, "Failed to switch shop", NO_ANSWER_READ_MESSAGE));
      setOpening(null);
    }
  };

  return (
    <main className="auth-page select-shop">
      <div className="auth-card wide">
        <h1>Select a shop</h1>
        {error && <p className="form-error">{error}</p>}
        {shops.length === 0 ? (
          <div className="empty">
            <h2>No Shops Found</h2>
            <Link to="/get-started">Create Your First Shop</Link>
          </div>
        ) : (
          <ul className="shop-cards">
            {shops.map((shop) => {
              const name = names[shop.id] ?? shop.name;
              const active = shop.id === activeShop?.id;
              return (
                <li key={shop.id} className={active ? "shop-card active" : "shop-card"}>
                  <span className="avatar">{shopInitials(name)}</span>
                  <div>
                    <div className="shop-name">{name}</div>
                    <div className="shop-type">{shopTypeLabel(shop.shop_type)}</div>
                  </div>
                  <button onClick={() => void open(shop.id)} disabled={!!opening}>
                    {active ? "Currently Active" : "Open Shop"}
                  </button>
                  {(isAdmin || isOwner) && <InviteStaff shop={shop} />}
                </li>
              );
            })}
          </ul>
        )}
        <Link to="/get-started?create_shop=1">Create New Shop</Link>
        <p className="note">Staff join another shop by invitation from its owner.</p>
      </div>
    </main>
  );
}
