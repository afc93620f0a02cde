// Every shop on the platform with its owner and staff, the platform counts, and editing a shop's
// name and business type.
import { useCallback, useEffect, useState } from "react";
import { fetchAdminShops, fetchPlatformStats, updateShop, type AdminShop, type PlatformStats } from "../data/platformAdmin";
import { BUSINESS_TYPES, businessTypeLabel, businessTypeOf, filterShops, formatDay } from "./adminRules";
import { AdminDialog, CountCards, type Notify } from "./adminParts";

function ShopEditDialog({ shop, notify, onDone }: { shop: AdminShop; notify: Notify; onDone: (saved: boolean) => void }) {
  const [name, setName] = useState(shop.name);
  const [type, setType] = useState(businessTypeOf(shop.shop_type));
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    const result = await updateShop(shop.id, { name: name.trim(), shop_type: type });
    setSaving(false);
    if (!result.ok) return notify("error", result.error || "Failed to update shop.");
    notify("success", "Shop updated successfully.");
    onDone(true);
  };
  return (
    <AdminDialog title={`Edit Shop: ${shop.name}`} onClose={() => onDone(false)}>
      <label className="admin-field">
        Shop Name
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="admin-field">
        Business Type
        <select value={type} onChange={(e) => setType(e.target.value)}>
          {BUSINESS_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </label>
      <div className="admin-actions">
        <button type="button" onClick={() => onDone(false)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={saving || !name.trim()} onClick={() => void save()}>
          {saving ? "Saving..." : "Save Changes"}
        </button>
      </div>
    </AdminDialog>
  );
}

export function ShopsTab({ notify }: { notify: Notify }) {
  const [shops, setShops] = useState<AdminShop[]>([]);
  const [stats, setStats] = useState<PlatformStats | null>(null);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [type, setType] = useState("all");
  const [open, setOpen] = useState<string | null>(null);
  const [editing, setEditing] = useState<AdminShop | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    const [list, counts] = await Promise.all([fetchAdminShops(), fetchPlatformStats()]);
    setLoading(false);
    if (list.ok) setShops(list.value);
    if (counts.ok) setStats(counts.value);
    const failed = !list.ok ? list : !counts.ok ? counts : null;
    if (failed) notify("error", failed.error || "Failed to load data");
  }, [notify]);

  useEffect(() => {
    void load();
  }, [load]);

  const shown = filterShops(shops, search, type);
  return (
    <div className="admin-tab" data-testid="admin-shops">
      <CountCards
        cards={[
          ["Total Shops", stats?.totalShops ?? null],
          ["New This Month", stats?.newThisMonth ?? null],
          ["Total Users", stats?.totalUsers ?? null],
        ]}
      />
      <div className="admin-filters">
        <input
          type="search"
          placeholder="Search shops..."
          aria-label="Search shops"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select aria-label="Business type" value={type} onChange={(e) => setType(e.target.value)}>
          <option value="all">All Types</option>
          {BUSINESS_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </div>
      {loading ? (
        <p className="admin-muted">Loading…</p>
      ) : shown.length === 0 ? (
        <div className="admin-empty">
          <strong>No shops found</strong>
          <p>Shops will appear here once created by users.</p>
        </div>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>Shop</th>
              <th>Type</th>
              <th>Owner</th>
              <th>Staff</th>
              <th>Created</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((s) => (
              <ShopRows
                key={s.id}
                shop={s}
                open={open === s.id}
                onToggle={() => setOpen(open === s.id ? null : s.id)}
                onEdit={() => setEditing(s)}
              />
            ))}
          </tbody>
        </table>
      )}
      {editing && (
        <ShopEditDialog
          shop={editing}
          notify={notify}
          onDone={(saved) => {
            setEditing(null);
            if (saved) void load();
          }}
        />
      )}
    </div>
  );
}

function ShopRows({ shop, open, onToggle, onEdit }: { shop: AdminShop; open: boolean; onToggle: () => void; onEdit: () => void }) {
  return (
    <>
      <tr>
        <td>
          <strong>{shop.display_name || shop.name}</strong>
          <div className="admin-muted">{shop.id.slice(0, 8)}</div>
        </td>
        <td>{businessTypeLabel(shop.shop_type)}</td>
        <td>{shop.owner_email ?? "—"}</td>
        <td>{shop.staff_count}</td>
        <td>{formatDay(shop.created_at)}</td>
        <td className="admin-row-actions">
          <button type="button" aria-expanded={open} onClick={onToggle}>
            Details
          </button>
          <button type="button" onClick={onEdit}>
            Edit
          </button>
        </td>
      </tr>
      {open && (
        <tr className="admin-details">
          <td colSpan={6}>
            <dl>
              <dt>Shop ID</dt>
              <dd>{shop.id}</dd>
              <dt>Slug</dt>
              <dd>{shop.slug ?? "—"}</dd>
              <dt>Owner</dt>
              <dd>{shop.owner_email ?? "—"}</dd>
              <dt>Last updated</dt>
              <dd>{formatDay(shop.updated_at)}</dd>
            </dl>
          </td>
        </tr>
      )}
    </>
  );
}
