// The director password box of the records pages' gates, with its "Incorrect password" line.
export function DirectorPasswordInput(props: { value: string; wrong: boolean; onChange: (value: string) => void }) {
  return (
    <>
      <input
        type="password"
        aria-label="Director password"
        placeholder="Director password"
        autoFocus
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.wrong && <p className="error">Incorrect password</p>}
    </>
  );
}
