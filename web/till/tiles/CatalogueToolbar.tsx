// The catalogue's toolbar: search and scan box, "Add" and "Add Existing", the
// sort and tile-size switches and "Edit layout"; then the notices and the
// folder breadcrumb.
import type { SortMode, Tile } from "../../stock/catalogue";

export function CatalogueToolbar(props: {
  query: string;
  onQuery: (q: string) => void;
  onEnter: (text: string) => void;
  disabled: boolean;
  rights: boolean;
  onQuickAdd: () => void;
  onAddExisting: () => void;
  sortMode: SortMode;
  onSortMode: (mode: SortMode) => void;
  compact: boolean;
  onToggleCompact: () => void;
  canArrange: boolean;
  editingLayout: boolean;
  onToggleLayout: () => void;
}) {
  const { disabled } = props;
  return (
    <div className="till-toolbar">
      <input
        className="till-search"
        data-testid="till-search"
        placeholder="Search or scan…"
        value={props.query}
        disabled={disabled}
        onChange={(e) => props.onQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") props.onEnter(props.query);
        }}
      />
      {props.rights && (
        <>
          <button type="button" data-testid="till-quick-add" disabled={disabled} onClick={props.onQuickAdd}>
            <span aria-hidden>+</span> Add
          </button>
          <button type="button" data-testid="till-add-existing-open" disabled={disabled} onClick={props.onAddExisting}>
            <span aria-hidden>↔</span> Add Existing
          </button>
        </>
      )}
      <select
        aria-label="Sort tiles"
        data-testid="till-sort"
        value={props.sortMode}
        onChange={(e) => props.onSortMode(e.target.value as SortMode)}
      >
        <option value="alpha">A–Z</option>
        <option value="popular">Popular</option>
        <option value="custom">Custom</option>
      </select>
      <button type="button" aria-pressed={props.compact} data-testid="till-tile-size" onClick={props.onToggleCompact}>
        {props.compact ? "Standard tiles" : "Compact tiles"}
      </button>
      {props.canArrange && (
        <button type="button" data-testid="till-edit-layout" aria-pressed={props.editingLayout} onClick={props.onToggleLayout}>
          {props.editingLayout ? "Done" : "Edit layout"}
        </button>
      )}
    </div>
  );
}

export function CatalogueBreadcrumb(props: { trail: Tile[]; onOpen: (id: string | null) => void }) {
  return (
    <nav className="till-breadcrumb">
      <button type="button" onClick={() => props.onOpen(null)}>
        Categories
      </button>
      {props.trail.map((t) => (
        <button type="button" key={t.id} onClick={() => props.onOpen(t.id)}>
          › {t.name}
        </button>
      ))}
    </nav>
  );
}
