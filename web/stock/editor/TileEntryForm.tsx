// The editor's "Category / Service" tab: a folder or a service tile, its price, commission and look.
import type { Dispatch, SetStateAction } from "react";
import { useCallback } from "react";
import type { Tile } from "../catalogue";
import { TilePhotos } from "../../photos/EntityPhotos";
import { MoneyInput } from "../../shared/MoneyInput";
import { LocationPicker } from "./LocationPicker";
import { ProductImageSearch } from "./ProductImageSearch";
import type { TileFormState } from "./productSave";
import { TileAppearance } from "./TileAppearance";

export interface TileEntryFormProps {
  shopId: string;
  tileForm: TileFormState;
  setTileForm: Dispatch<SetStateAction<TileFormState>>;
  /** Editing a tile: its type stays as it is. */
  editing: boolean;
  /** The edited tile, which cannot move under itself; null for a new one. */
  editTileId: string | null;
  tiles: Tile[];
  /** Pictures put on the tile while the editor is open, besides the one it shows. */
  tilePictures: string[];
  setTilePictures: (urls: string[]) => void;
  /** The new tile's id for its photos before it is saved. */
  photoOwnerId: string;
  onFolderCreated: (folder: Tile) => void;
}

export function TileEntryForm(props: TileEntryFormProps) {
  const { shopId, tileForm, setTileForm, editing, editTileId, tiles, tilePictures, setTilePictures, photoOwnerId } = props;
  const addFolder = props.onFolderCreated;
  const patchTile = useCallback((p: Partial<TileFormState>) => setTileForm((f) => ({ ...f, ...p })), [setTileForm]);
  const tileUrls = [...new Set([tileForm.imageUrl, ...tilePictures].filter(Boolean))];
  const isItemTile = tileForm.type === "item";

  return (
    <div className="editor-form">
      <label>
        Name *
        <input value={tileForm.name} onChange={(e) => patchTile({ name: e.target.value })} />
      </label>
      <label>
        Type
        <select value={tileForm.type} disabled={editing} onChange={(e) => patchTile({ type: e.target.value as "folder" | "item" })}>
          <option value="folder">Folder (category)</option>
          <option value="item">Service / Product</option>
        </select>
      </label>
      <LocationPicker
        label="Parent location"
        allowTopLevel
        tiles={tiles}
        value={tileForm.parentId === null ? [] : [tileForm.parentId]}
        onChange={(v) => patchTile({ parentId: v[0] ?? null })}
        excludeSubtreeId={editTileId}
        shopId={shopId}
        onFolderCreated={addFolder}
      />
      <label>
        Barcode
        <input value={tileForm.barcode} onChange={(e) => patchTile({ barcode: e.target.value })} />
      </label>
      {isItemTile && (
        <div className="editor-grid2">
          <label>
            Price
            <MoneyInput text={tileForm.price} onText={(t) => patchTile({ price: t })} placeholder="Blank = price keyed at the till" />
          </label>
          <label>
            Cost price
            <MoneyInput text={tileForm.costPrice} onText={(t) => patchTile({ costPrice: t })} />
          </label>
          <label>
            SKU
            <input value={tileForm.sku} onChange={(e) => patchTile({ sku: e.target.value })} />
          </label>
        </div>
      )}
      <div className="editor-commission">
        <label className="editor-inline">
          <input type="checkbox" checked={tileForm.commissionable} onChange={(e) => patchTile({ commissionable: e.target.checked })} />{" "}
          Commissionable (staff metrics when sold with a repair)
        </label>
        {tileForm.commissionable && (
          <select
            aria-label="Commission type"
            value={tileForm.commissionType}
            onChange={(e) => patchTile({ commissionType: e.target.value as "fixed" | "percent" })}
          >
            <option value="percent">Percent</option>
            <option value="fixed">Fixed amount</option>
          </select>
        )}
        {tileForm.commissionable && tileForm.commissionType === "fixed" ? (
          <label className="editor-inline">
            £ per unit
            <MoneyInput text={tileForm.commissionFixed} onText={(t) => patchTile({ commissionFixed: t })} />
          </label>
        ) : (
          <label className="editor-inline">
            Commission %
            <MoneyInput text={tileForm.commissionRate} onText={(t) => patchTile({ commissionRate: t })} />
          </label>
        )}
        {!isItemTile && <p className="editor-hint">Folders include all items underneath.</p>}
      </div>
      <label>
        Image URL
        <input
          value={tileForm.imageUrl}
          onChange={(e) => patchTile({ imageUrl: e.target.value, icon: e.target.value.trim() ? null : tileForm.icon })}
        />
      </label>
      {tileForm.imageUrl && !tileForm.icon && <img src={tileForm.imageUrl} alt="" width={72} height={72} />}
      <ProductImageSearch initialQuery={tileForm.name} onChoose={(imageUrl) => patchTile({ imageUrl, icon: null })} />
      <TilePhotos
        shopId={shopId}
        tileId={editTileId ?? photoOwnerId}
        urls={tileUrls}
        onChange={(next) => {
          setTilePictures(next);
          const shown = next.includes(tileForm.imageUrl) ? tileForm.imageUrl : (next.find((u) => !tileUrls.includes(u)) ?? next[0] ?? "");
          patchTile(shown ? { imageUrl: shown, icon: null } : { imageUrl: "" });
        }}
      />
      <TileAppearance value={tileForm} onChange={(p) => patchTile(p.icon ? { ...p, imageUrl: "" } : p)} />
    </div>
  );
}
