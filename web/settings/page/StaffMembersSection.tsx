// Settings → People → Staff Management: the shop's staff with their roles and till PINs; adding, editing
// and deactivating a member, and the PIN offered after one is added without it.
import { useCallback, useEffect, useId, useState } from "react";
import { STAFF_ROLES } from "../../auth/roles";
import {
  cleanStaffPin,
  deactivateStaffMember,
  loadLocalStaff,
  loadStaff,
  saveStaffMember,
  setStaffPin,
  type StaffDraft,
  type StaffMember,
} from "../peopleSettings";
import { LooseField, Section } from "./fields";
import { pageMessage, type PageMessage } from "./useSettingsForm";

type Show = (m: PageMessage) => void;
const ROLE_LABELS: Record<string, string> = {
  sales: "Sales",
  technician: "Technician",
  manager: "Manager",
  director: "Director",
  admin: "Admin",
};
const emptyStaff = (): StaffDraft => ({ first_name: "", last_name: "", email: "", role: "sales", is_active: true, pin: "" });

/** Offered after a member is added without a PIN. */
function SetStaffPinDialog({
  shopId,
  member,
  show,
  onDone,
}: {
  shopId: string;
  member: { id: string; name: string };
  show: Show;
  onDone: () => void;
}) {
  const [pin, setPin] = useState("");
  return (
    <div className="panel" role="dialog" aria-label="Set Staff PIN">
      <h4>Set Staff PIN</h4>
      <p>{`Would you like to set a 4-digit PIN for ${member.name}?`}</p>
      <LooseField
        label="4-Digit PIN"
        type="password"
        placeholder="Enter 4-digit PIN"
        value={pin}
        onChange={(v) => setPin(cleanStaffPin(v))}
      />
      <button
        type="button"
        className="till-primary"
        disabled={pin.length !== 4}
        onClick={async () => {
          const r = await setStaffPin(shopId, member.id, member.name, pin);
          show(pageMessage(r));
          if (r.ok) onDone();
        }}
      >
        Set PIN
      </button>
      <button type="button" onClick={onDone}>
        Skip for now
      </button>
    </div>
  );
}

export function StaffSection({ shopId, show }: { shopId: string; show: Show }) {
  const [staff, setStaff] = useState<StaffMember[]>([]);
  const [draft, setDraft] = useState<StaffDraft | null>(null);
  const [askPin, setAskPin] = useState<{ id: string; name: string } | null>(null);
  const reload = useCallback(async () => {
    setStaff(await loadLocalStaff(shopId));
    setStaff(await loadStaff(shopId));
  }, [shopId]);
  useEffect(() => void reload(), [reload]);
  const roleId = useId();
  return (
    <Section id="settings-people-staff" title="Staff Management">
      {!draft && (
        <button type="button" onClick={() => setDraft(emptyStaff())}>
          Add Staff
        </button>
      )}
      {draft && (
        <div className="panel" role="group" aria-label={draft.id ? "Edit Staff Member" : "Add Staff Member"}>
          <h4>{draft.id ? "Edit Staff Member" : "Add Staff Member"}</h4>
          <LooseField label="First Name *" value={draft.first_name} onChange={(v) => setDraft({ ...draft, first_name: v })} />
          <LooseField label="Last Name" value={draft.last_name} onChange={(v) => setDraft({ ...draft, last_name: v })} />
          <LooseField
            label="Email"
            type="email"
            value={draft.email}
            onChange={(v) => setDraft({ ...draft, email: v })}
            hint="Internal only — diary leave requests and approvals. Never used for customer receipts or repair emails."
          />
          <LooseField
            label={draft.id ? "New PIN (leave blank to keep current)" : "PIN Code"}
            type="password"
            placeholder={draft.id ? "Enter new 4-digit PIN" : "4-digit PIN"}
            value={draft.pin}
            onChange={(v) => setDraft({ ...draft, pin: cleanStaffPin(v) })}
          />
          <label htmlFor={roleId}>Role</label>
          <select id={roleId} value={draft.role} onChange={(e) => setDraft({ ...draft, role: e.target.value })}>
            {STAFF_ROLES.map((r) => (
              <option key={r} value={r}>
                {ROLE_LABELS[r]}
              </option>
            ))}
          </select>
          <button
            type="button"
            onClick={async () => {
              const r = await saveStaffMember(shopId, draft);
              show({ kind: r.ok ? "success" : "error", text: r.ok ? r.value.message : r.error });
              if (!r.ok) return;
              const id = r.value.id;
              if (!draft.id && !draft.pin && id)
                setAskPin({ id, name: [draft.first_name.trim(), draft.last_name.trim()].filter(Boolean).join(" ") });
              setDraft(null);
              await reload();
            }}
          >
            Save
          </button>
          <button type="button" onClick={() => setDraft(null)}>
            Cancel
          </button>
        </div>
      )}
      {askPin && (
        <SetStaffPinDialog
          shopId={shopId}
          member={askPin}
          show={show}
          onDone={() => {
            setAskPin(null);
            void reload();
          }}
        />
      )}
      <table>
        <thead>
          <tr>
            <th>Name</th>
            <th>Email</th>
            <th>Role</th>
            <th>PIN</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {staff.map((m) => (
            <tr key={m.id} className={m.is_active === false ? "till-line-off" : undefined}>
              <td>{m.name || [m.first_name, m.last_name].filter(Boolean).join(" ")}</td>
              <td>{m.email || "—"}</td>
              <td>{ROLE_LABELS[m.role ?? ""] ?? m.role}</td>
              <td>{m.pin_code_hash ? "••••" : "—"}</td>
              <td>
                <button
                  type="button"
                  onClick={() =>
                    setDraft({
                      id: m.id,
                      first_name: m.first_name ?? "",
                      last_name: m.last_name ?? "",
                      email: m.email ?? "",
                      role: m.role ?? "sales",
                      is_active: m.is_active !== false,
                      pin: "",
                    })
                  }
                >
                  Edit
                </button>
                {m.is_active !== false && (
                  <button
                    type="button"
                    aria-label="Deactivate staff member"
                    onClick={async () => {
                      const name = m.name || "this staff member";
                      if (
                        !window.confirm(
                          `Deactivate ${name}?\n\nThey will no longer appear for till login or new work. This cannot be undone from this screen (you can re-add them later).`,
                        )
                      )
                        return;
                      const r = await deactivateStaffMember(shopId, m.id);
                      show(pageMessage(r));
                      await reload();
                    }}
                  >
                    Deactivate
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Section>
  );
}
