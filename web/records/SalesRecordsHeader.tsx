// The sales records' head: the title with the cloud's state, refresh, and (for those who may) the
// summary print and the CSV export.
export function SalesRecordsHeader(props: {
  cloudError: string | null;
  updating: boolean;
  canExport: boolean;
  onRefresh: () => void;
  onPrint: () => void;
  onExport: () => void;
}) {
  const cloudLine = props.cloudError ? `Cloud load failed (${props.cloudError}). Showing this device only — tap refresh to retry.` : null;
  return (
    <header>
      <div>
        <h1>Sales Records</h1>
        {cloudLine && <p className="error">{cloudLine}</p>}
      </div>
      <div className="records-actions">
        <button title="Reload sales from the shared cloud" aria-label="Refresh sales from cloud" onClick={props.onRefresh}>
          {props.cloudError ? "Retry cloud" : props.updating ? "Updating…" : "↻ Refresh"}
        </button>
        {props.canExport && <button onClick={props.onPrint}>Print</button>}
        {props.canExport && <button onClick={props.onExport}>Export CSV</button>}
      </div>
    </header>
  );
}
