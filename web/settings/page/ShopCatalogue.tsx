// Settings → Shop: the logo upload, the repair-intake pickers over the till's service tree, and
// the service tree itself (written straight to the back-end).
import { useState } from "react";
import { ShopLogoUploader } from "../../photos/EntityPhotos";
import { linkPicker, pickerEntryLabel, readRepairPickers, type PickerKind, type ServiceNode } from "../serviceTree";
import { LOGO_QUEUED_MESSAGE, storeUploadedLogo } from "../shopLogo";
import { useSettings } from "../SettingsProvider";
import { pageMessage, type SettingsFormState } from "./useSettingsForm";
import "./blocks.css";
import { Browser } from "./catalogueReads";

/** The uploader of a shop without a logo; the stored address goes into the form and the settings row. */
export function LogoUpload({ state, shopId }: { state: SettingsFormState; shopId: string | null }) {
  const { refresh } = useSettings();
  if (!shopId) return null;
  return (
    <div className="settings-field">
      <span>Company Logo</span>
      <ShopLogoUploader
        shopId={shopId}
        urls={[]}
        onChange={([url]) => {
          if (!url) return;
          state.setField("logo_url", url);
          state.setField("receipt_show_logo", true);
          void storeUploadedLogo(shopId, url).then((r) => {
            state.setMessage(pageMessage(r));
            if (r.ok) void refresh({ silent: true });
          });
        }}
        onOfflineQueued={() => state.setMessage({ kind: "success", text: LOGO_QUEUED_MESSAGE })}
      />
    </div>
  );
}

const PICKERS: readonly [PickerKind, string][] = [
  ["repair", "Repair work / parts"],
  ["accessory", "Accessories"],
];

export function RepairPickersSection({
  state,
  shopId,
  services,
  onFolderCreated,
}: {
  state: SettingsFormState;
  shopId: string | null;
  services: ServiceNode[];
  onFolderCreated: (n: ServiceNode) => void;
}) {
  const pickers = readRepairPickers(state.form.repair_picker_categories);
  const [browsing, setBrowsing] = useState<{ kind: PickerKind; at?: number } | null>(null);
  const put = (next: typeof pickers) => state.setField("repair_picker_categories", next);
  const linked = [...pickers.repair, ...pickers.accessory];
  const word = (k: PickerKind) => (k === "repair" ? "repair" : "accessory");
  return (
    <div id="settings-shop-repair-pickers" className="settings-subsection">
      <h4>Repair intake: work/parts vs accessories</h4>
      <p>
        Link POS folders or items (POS-style browse) to <strong>Add repair work / parts</strong> and <strong>Add accessory</strong>. Linked
        nodes and everything under folders appear in that browse; hidden POS folders/items stay hidden on the till and repair browse.
      </p>
      {PICKERS.map(([kind, title]) => (
        <div key={kind} role="group" aria-label={title}>
          <h5>{title}</h5>
          <ul className="settings-plain-list">
            {pickers[kind].map((entry, i) => (
              <li key={`${entry}-${i}`}>
                <span>{pickerEntryLabel(services, entry).text}</span>
                <button type="button" onClick={() => setBrowsing({ kind, at: i })}>
                  Change link
                </button>
                <button type="button" onClick={() => put({ ...pickers, [kind]: pickers[kind].filter((_, j) => j !== i) })}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
          <button type="button" onClick={() => setBrowsing({ kind })}>
            Add folder or item…
          </button>
        </div>
      ))}
      {shopId && (
        <Browser
          props={
            browsing
              ? {
                  services,
                  shopId,
                  allowItems: true,
                  title: browsing.at === undefined ? `Add ${word(browsing.kind)} folder or item` : `Change ${word(browsing.kind)} link`,
                  disabledIds: linked.filter((id) => browsing.at === undefined || id !== pickers[browsing.kind][browsing.at]),
                  onSelect: (choice) => {
                    if (choice.id) put(linkPicker(pickers, browsing.kind, choice.id, browsing.at));
                    setBrowsing(null);
                  },
                  onClose: () => setBrowsing(null),
                  onFolderCreated,
                }
              : null
          }
        />
      )}
    </div>
  );
}
