// Choosing a place in the till's tile tree: a grid that opens folders one by
// one, or a searchable list of every path.
import { useMemo, useState } from "react";
import type { Tile } from "../catalogue";
import { Dialog } from "../../shared/Dialog";
import { createTileFolder } from "../tileLinks";
import { TOP_LEVEL_CHOICE, treeView, type FolderChoice } from "./folderTree";
import "./editor.css";

export interface FolderBrowserProps {
  tiles: Tile[];
  onSelect: (choice: FolderChoice) => void;
  /** Given: the browser is a modal with this close action; else it is drawn in place. */
  onClose?: () => void;
  title?: string;
  allowItems?: boolean;
  allowFolders?: boolean;
  allowTopLevel?: boolean;
  disabledIds?: string[];
  /** A tile whose subtree is left out (a folder cannot go inside itself). */
  excludeSubtreeId?: string | null;
  /** Given (with folders allowed): "New folder" is offered. */
  shopId?: string;
  initialFolderId?: string | null;
  onFolderCreated?: (folder: Tile) => void;
}

export function FolderBrowser(props: FolderBrowserProps) {
  const allowFolders = props.allowFolders !== false;
  const [created, setCreated] = useState<Tile[]>([]);
  const tiles = useMemo(() => [...props.tiles, ...created.filter((c) => !props.tiles.some((t) => t.id === c.id))], [props.tiles, created]);
  const tree = useMemo(
    () => treeView(tiles, { allowItems: props.allowItems, excludeSubtreeId: props.excludeSubtreeId }),
    [tiles, props.allowItems, props.excludeSubtreeId],
  );
  const [view, setView] = useState<"grid" | "list">("grid");
  const [openId, setOpenId] = useState<string | null>(() => {
    const start = props.initialFolderId ?? null;
    return start && tree.index.byId.get(start)?.type === "folder" ? start : null;
  });
  const [query, setQuery] = useState("");
  const [newName, setNewName] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const disabled = new Set(props.disabledIds ?? []);
  const canCreate = !!props.shopId && allowFolders;

  const choose = (tile: Tile) => props.onSelect({ id: tile.id, name: tile.name, type: tile.type });
  const open = openId ? tree.index.byId.get(openId) : undefined;
  const crumbs = open ? [...tree.index.ancestors(open.id), open] : [];

  async function addFolder() {
    if (!props.shopId || newName === null) return;
    setBusy(true);
    setError("");
    const r = await createTileFolder({ shopId: props.shopId, name: newName, parentId: view === "grid" ? openId : null });
    setBusy(false);
    if (!r.ok) {
      setError(r.error);
      return;
    }
    const folder = r.folder as Tile;
    setCreated((list) => [...list, folder]);
    setNewName(null);
    props.onFolderCreated?.(folder);
  }

  const body = (
    <div className="editor-browser" data-testid="folder-browser">
      <div className="editor-row">
        <button type="button" aria-pressed={view === "grid"} onClick={() => setView("grid")}>
          Grid
        </button>
        <button type="button" aria-pressed={view === "list"} onClick={() => setView("list")}>
          List
        </button>
        {props.allowTopLevel && (
          <button type="button" onClick={() => props.onSelect(TOP_LEVEL_CHOICE)}>
            Use Top Level
          </button>
        )}
        {canCreate && newName === null && (
          <button type="button" onClick={() => setNewName("")}>
            New folder
          </button>
        )}
      </div>
      {canCreate && newName !== null && (
        <div className="editor-row">
          <input
            aria-label="New folder name"
            autoFocus
            value={newName}
            onChange={(e) => setNewName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void addFolder();
            }}
          />
          <button type="button" disabled={busy} onClick={() => void addFolder()}>
            Create
          </button>
          <button type="button" onClick={() => setNewName(null)}>
            Cancel
          </button>
        </div>
      )}
      {error && <p className="till-warn">{error}</p>}
      {view === "grid" ? (
        <>
          <nav className="till-breadcrumb" aria-label="Folder path">
            <button type="button" onClick={() => setOpenId(null)}>
              Categories
            </button>
            {crumbs.map((c) => (
              <span key={c.id}>
                {" › "}
                <button type="button" onClick={() => setOpenId(c.id)}>
                  {c.name}
                </button>
              </span>
            ))}
          </nav>
          {open && allowFolders && (
            <button type="button" className="till-primary" disabled={disabled.has(open.id)} onClick={() => choose(open)}>
              Select this folder
            </button>
          )}
          <ul className="editor-browser-grid">
            {tree.entries(openId).map((t) => (
              <li key={t.id} className={`editor-browser-entry ${t.type}`}>
                <span className="till-tile-name">{t.name}</span>
                {t.is_hidden === true && <span className="editor-badge">Hidden on POS</span>}
                <span className="editor-row">
                  {t.type === "folder" ? (
                    <>
                      <button type="button" onClick={() => setOpenId(t.id)}>
                        Open
                      </button>
                      {allowFolders && (
                        <button type="button" disabled={disabled.has(t.id)} onClick={() => choose(t)}>
                          Select
                        </button>
                      )}
                    </>
                  ) : (
                    <button type="button" disabled={disabled.has(t.id)} onClick={() => choose(t)}>
                      Select item
                    </button>
                  )}
                </span>
              </li>
            ))}
          </ul>
        </>
      ) : (
        <>
          <input
            type="search"
            className="till-search"
            placeholder="Search by path, name, or barcode…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <ul className="editor-browser-list">
            {tree
              .list(query)
              .filter((r) => r.tile.type === "item" || allowFolders)
              .map(({ tile, path }) => (
                <li key={tile.id}>
                  <button type="button" className="till-choice" disabled={disabled.has(tile.id)} onClick={() => choose(tile)}>
                    {path}
                    {tile.is_hidden === true && <span className="editor-badge">Hidden on POS</span>}
                  </button>
                </li>
              ))}
          </ul>
        </>
      )}
    </div>
  );
  return props.onClose ? (
    <Dialog title={props.title ?? "Choose a location"} onClose={props.onClose}>
      {body}
    </Dialog>
  ) : (
    body
  );
}
