// The till's product editor: "Quick Add", "Add to inventory", and editing a
// product, folder or service tile. The till opens it through these props.
import type { StockItem, Tile } from "../catalogue";

export interface ProductEditorProps {
  shopId: string;
  /** The open folder (or the parent of an open item tile); null at top level. */
  currentFolderId: string | null;
  /** Its path for the title line, e.g. "Phones › Cases". */
  currentFolderPath?: string;
  tiles: Tile[];
  categories: string[];
  conditions: string[];
  /** The tile whose options opened the editor (edit mode), else undefined for a new entry. */
  editTile?: Tile | null;
  initialBarcode?: string;
  /** "Add to inventory" from an unknown barcode: the product tab only. */
  productOnly?: boolean;
  barcodeRequired?: boolean;
  placementRequired?: boolean;
  /** The user may remove tiles (shows "Remove" in edit mode). */
  canDelete?: boolean;
  /** Given: the save button reads "Save & add to basket" and the till adds the new item. */
  onProductCreated?: (item: StockItem, tile: Tile | null) => void;
  onFolderCreated?: (folder: Tile) => void;
  onSaved?: () => void;
  onDelete?: (tile: Tile) => void;
  onClose: () => void;
}

export function ProductEditor(props: ProductEditorProps) {
  return (
    <div className="till-cover" role="dialog" aria-label="Product editor">
      <div className="till-dialog">
        <p>The product editor is not available yet.</p>
        <button type="button" onClick={props.onClose}>
          Close
        </button>
      </div>
    </div>
  );
}
