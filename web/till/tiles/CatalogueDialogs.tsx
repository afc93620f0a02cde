// The till's catalogue dialogs: linking a tile to a stock item, placing
// existing products on the till, taking a tile off, and an unknown barcode.
import { useEffect, useMemo, useRef, useState } from "react";
import { matchesSearch, type StockItem, type Tile, type TileIndex } from "../../stock/catalogue";
import { Dialog } from "../../shared/Dialog";
import { shownBackendError } from "../../data/backendErrors";

const LIST_LIMIT = 50;
const CLOSE_AFTER_SUCCESS_MS = 800;

function itemLine(item: StockItem, money: (n: number) => string): string {
  return [item.item_name, item.barcode, money(Number(item.retail_price) || 0)].filter(Boolean).join(" · ");
}

/** Picks the stock item a tile sells: type to search, arrow keys to move, Enter to choose. */
export function LinkInventoryDialog(props: {
  tile: Tile;
  items: StockItem[];
  money: (n: number) => string;
  onLink: (item: StockItem) => Promise<void>;
  onClose: () => void;
}) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [busy, setBusy] = useState(false);
  const matches = useMemo(
    () => props.items.filter((i) => !query.trim() || matchesSearch(query, [i.item_name, i.barcode])).slice(0, LIST_LIMIT),
    [props.items, query],
  );
  const listRef = useRef<HTMLUListElement>(null);
  useEffect(() => setActive(0), [query]);
  useEffect(() => {
    (listRef.current?.children[active] as HTMLElement | undefined)?.scrollIntoView?.({ block: "nearest" });
  }, [active]);
  const choose = async (item: StockItem | undefined) => {
    if (!item || busy) return;
    setBusy(true);
    try {
      await props.onLink(item);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title="Link to Inventory" onClose={props.onClose} testId="till-link-inventory">
      <p>{props.tile.name}</p>
      <input
        autoFocus
        placeholder="Search by name or barcode…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setActive((a) => Math.min(a + 1, matches.length - 1));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setActive((a) => Math.max(a - 1, 0));
          } else if (e.key === "Enter") {
            e.preventDefault();
            void choose(matches[active]);
          }
        }}
      />
      <ul className="till-pick-list" ref={listRef} role="listbox">
        {matches.map((item, i) => (
          <li key={item.id} role="option" aria-selected={i === active}>
            <button
              type="button"
              className={i === active ? "active" : ""}
              disabled={busy}
              onMouseEnter={() => setActive(i)}
              onClick={() => void choose(item)}
            >
              {itemLine(item, props.money)}
            </button>
          </li>
        ))}
      </ul>
      {!matches.length && <p>No matches found.</p>}
    </Dialog>
  );
}

/** Puts chosen products on chosen tiles. */
export function AddExistingDialog(props: {
  items: StockItem[];
  tiles: Tile[];
  index: TileIndex;
  initialLocations: string[];
  money: (n: number) => string;
  onLink: (inventoryIds: string[], tileIds: string[]) => Promise<void>;
  onClose: () => void;
}) {
  const [productQuery, setProductQuery] = useState("");
  const [placeQuery, setPlaceQuery] = useState("");
  const [products, setProducts] = useState<string[]>([]);
  const [places, setPlaces] = useState<string[]>(props.initialLocations);
  const [status, setStatus] = useState<{ text: string; tone: "ok" | "error" } | null>(null);
  const [busy, setBusy] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (closeTimer.current) clearTimeout(closeTimer.current);
    },
    [],
  );
  const shownProducts = useMemo(
    () =>
      props.items
        .filter((i) => !productQuery.trim() || matchesSearch(productQuery, [i.item_name, i.barcode, i.supplier_sku as string]))
        .slice(0, LIST_LIMIT),
    [props.items, productQuery],
  );
  const placeRows = useMemo(
    () => props.tiles.map((t) => ({ tile: t, label: props.index.fullPath(t.id) })).sort((a, b) => a.label.localeCompare(b.label)),
    [props.tiles, props.index],
  );
  const shownPlaces = useMemo(
    () =>
      placeRows
        .filter((r) => places.includes(r.tile.id) || !placeQuery.trim() || matchesSearch(placeQuery, [r.label, r.tile.barcode]))
        .slice(0, LIST_LIMIT),
    [placeRows, placeQuery, places],
  );
  const toggle = (list: string[], id: string) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]);
  const save = async () => {
    if (!products.length || !places.length) {
      setStatus({ text: "Select at least one product and one POS location.", tone: "error" });
      return;
    }
    setBusy(true);
    try {
      await props.onLink(products, places);
      setStatus({ text: `${products.length} product(s) linked to POS.`, tone: "ok" });
      closeTimer.current = setTimeout(props.onClose, CLOSE_AFTER_SUCCESS_MS);
    } catch (error) {
      setStatus({ text: shownBackendError(error, "Failed to link product(s)."), tone: "error" });
      setBusy(false);
    }
  };
  return (
    <Dialog title="Add Existing Product to POS" onClose={props.onClose} testId="till-add-existing">
      <div className="till-two-lists">
        <section>
          <h3>Products</h3>
          <input placeholder="Search by name, barcode or SKU…" value={productQuery} onChange={(e) => setProductQuery(e.target.value)} />
          <ul className="till-pick-list">
            {shownProducts.map((item) => (
              <li key={item.id}>
                <label className="till-check">
                  <input type="checkbox" checked={products.includes(item.id)} onChange={() => setProducts((p) => toggle(p, item.id))} />
                  {itemLine(item, props.money)}
                </label>
              </li>
            ))}
          </ul>
        </section>
        <section>
          <h3>POS locations</h3>
          <input placeholder="Search by path, name, or barcode…" value={placeQuery} onChange={(e) => setPlaceQuery(e.target.value)} />
          <ul className="till-pick-list">
            {shownPlaces.map(({ tile, label }) => (
              <li key={tile.id}>
                <label className="till-check">
                  <input type="checkbox" checked={places.includes(tile.id)} onChange={() => setPlaces((p) => toggle(p, tile.id))} />
                  {label}
                </label>
              </li>
            ))}
          </ul>
        </section>
      </div>
      {status && (
        <p role="status" className={status.tone === "error" ? "till-warn" : ""}>
          {status.text}
        </p>
      )}
      <div className="till-checkout-actions">
        <button type="button" onClick={props.onClose}>
          Cancel
        </button>
        <button type="button" className="till-primary" disabled={busy} onClick={() => void save()}>
          Link {products.length ? `${products.length} ` : ""}to POS
        </button>
      </div>
    </Dialog>
  );
}

export function RemoveTileDialog(props: { tile: Tile; busy: boolean; onConfirm: () => void; onClose: () => void }) {
  return (
    <Dialog title="Remove" onClose={props.onClose} testId="till-remove-tile">
      <p>{`Remove "${props.tile.name}" from the till?`}</p>
      <div className="till-checkout-actions">
        <button type="button" onClick={props.onClose} disabled={props.busy}>
          Cancel
        </button>
        <button
          type="button"
          className="till-primary till-danger"
          data-testid="till-remove-confirm"
          onClick={props.onConfirm}
          disabled={props.busy}
        >
          Remove
        </button>
      </div>
    </Dialog>
  );
}

export function UnknownBarcodeDialog(props: { code: string; onAdd: () => void; onClose: () => void }) {
  return (
    <Dialog title="Barcode not in inventory" onClose={props.onClose} testId="till-unknown-barcode">
      <p>
        No product matches <strong>{props.code}</strong>. Add it to inventory now?
      </p>
      <div className="till-checkout-actions">
        <button type="button" onClick={props.onClose}>
          Not now
        </button>
        <button type="button" className="till-primary" data-testid="till-unknown-barcode-add" onClick={props.onAdd}>
          <span aria-hidden>+</span> Add to inventory
        </button>
      </div>
    </Dialog>
  );
}
