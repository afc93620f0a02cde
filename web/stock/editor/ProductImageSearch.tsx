// Finding a product picture by name through the web service.
import { useState } from "react";
import { searchProductImages, type ImageResult } from "./productLookup";

export function ProductImageSearch(props: { initialQuery?: string; onChoose: (url: string) => void }) {
  const [query, setQuery] = useState(props.initialQuery ?? "");
  const [results, setResults] = useState<ImageResult[]>([]);
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);

  async function search() {
    setBusy(true);
    setMessage("");
    const answer = await searchProductImages(query).catch(() => null);
    setBusy(false);
    if (!answer) return;
    if (!answer.ok) {
      setResults([]);
      setMessage(answer.error);
      return;
    }
    setResults(answer.value.results);
    setMessage(answer.value.message ?? "");
  }

  return (
    <div className="editor-image-search">
      <div className="editor-row">
        <input
          type="search"
          aria-label="Image search"
          placeholder="Search for a product image"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void search();
            }
          }}
        />
        <button type="button" disabled={busy} onClick={() => void search()}>
          Search
        </button>
      </div>
      {message && <p className="editor-hint">{message}</p>}
      {results.length > 0 && (
        <ul className="editor-image-results">
          {results.map((r) => (
            <li key={r.url}>
              <button type="button" title={r.title} onClick={() => props.onChoose(r.url)}>
                <img src={r.thumbnail} alt={r.title} width={72} height={72} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
