// A field holding one or more places in the tile tree, chosen with the folder browser.
import { useMemo, useState } from "react";
import { indexTiles, type Tile } from "../catalogue";
import { FolderBrowser } from "./FolderBrowser";

export interface LocationPickerProps {
  tiles: Tile[];
  /** Chosen places; null is the top level. */
  value: (string | null)[];
  onChange: (value: (string | null)[]) => void;
  multi?: boolean;
  allowTopLevel?: boolean;
  allowItems?: boolean;
  label?: string;
  shopId?: string;
  excludeSubtreeId?: string | null;
  onFolderCreated?: (folder: Tile) => void;
}

function locationLabel(tiles: Tile[] | ReturnType<typeof indexTiles>, id: string | null): string {
  if (id === null) return "Top Level";
  const index = Array.isArray(tiles) ? indexTiles(tiles) : tiles;
  return index.byId.has(id) ? index.fullPath(id) : id.slice(0, 8);
}

export function LocationPicker(props: LocationPickerProps) {
  const index = useMemo(() => indexTiles(props.tiles), [props.tiles]);
  const [browsing, setBrowsing] = useState(false);
  const [keepOpen, setKeepOpen] = useState(false);
  const chosen = props.multi ? props.value : props.value.slice(0, 1);

  return (
    <div className="editor-locations" role="group" aria-label={props.label ?? "Location"}>
      {props.label && <span className="editor-label">{props.label}</span>}
      <ul className="editor-chips">
        {chosen.length === 0 && props.allowTopLevel && !props.multi && <li>Top Level</li>}
        {chosen.map((id) => {
          const label = locationLabel(index, id);
          return (
            <li key={id ?? "top"} className="editor-chip">
              {label}
              <button type="button" aria-label={`Remove ${label}`} onClick={() => props.onChange(props.value.filter((v) => v !== id))}>
                ✕
              </button>
            </li>
          );
        })}
      </ul>
      <div className="editor-row">
        <button type="button" onClick={() => setBrowsing(true)}>
          {props.multi ? "Add location" : "Browse…"}
        </button>
        {props.multi && (
          <label className="editor-inline">
            <input type="checkbox" checked={keepOpen} onChange={(e) => setKeepOpen(e.target.checked)} /> Keep picker open to add more
          </label>
        )}
      </div>
      {browsing && (
        <FolderBrowser
          tiles={props.tiles}
          title={props.label}
          allowItems={props.allowItems}
          allowTopLevel={props.allowTopLevel}
          excludeSubtreeId={props.excludeSubtreeId}
          disabledIds={props.multi ? (props.value.filter(Boolean) as string[]) : []}
          shopId={props.shopId}
          onFolderCreated={props.onFolderCreated}
          onClose={() => setBrowsing(false)}
          onSelect={(choice) => {
            if (props.multi) {
              if (!props.value.includes(choice.id)) props.onChange([...props.value, choice.id]);
              if (!keepOpen) setBrowsing(false);
            } else {
              props.onChange([choice.id]);
              setBrowsing(false);
            }
          }}
        />
      )}
    </div>
  );
}
