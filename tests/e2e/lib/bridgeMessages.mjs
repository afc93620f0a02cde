// Page-side helpers for calls of an exact size or depth, as source text to put at the start of a script
// run in the window (`app.run`). The relay's message is {key, origin, href, cmd, args}: the key is this
// run's invoke key, 32 random bytes as base64, so 44 characters.
export const messageHelpers = `
  const encoder = new TextEncoder();
  const settle = (p) => p.then((value) => ({ value }), (error) => ({ error: String(error) }));
  const messageBytes = (cmd, call) => encoder.encode(JSON.stringify({ key: "k".repeat(44), origin: location.origin,
    href: location.href, cmd, args: call })).length;
  // Arguments that make the message exactly total bytes: as many of unit as fit, the rest one-byte characters.
  const padded = (cmd, total, unit = "A") => {
    const room = total - messageBytes(cmd, { pad: "" });
    const size = encoder.encode(unit).length;
    const units = Math.floor(room / size);
    return { pad: unit.repeat(units) + "A".repeat(room - units * size) };
  };
  // { v: [[…["x"]…]] } nested depth levels (the arguments are the first), as a value and as JSON text.
  const nested = (depth) => {
    let v = "x";
    for (let i = 1; i < depth; i += 1) v = [v];
    return { call: { v }, text: '{"v":' + "[".repeat(depth - 1) + '"x"' + "]".repeat(depth - 1) + "}" };
  };
  // A call handed to the relay as a bare event, past the page's bridge object; its answer, or a note after 10 s.
  let bareSeq = 900000;
  const bare = (cmd, text) => new Promise((ok) => {
    const id = (bareSeq += 1);
    const listener = (e) => {
      const m = JSON.parse(e.detail);
      if (m.id !== id) return;
      document.removeEventListener("halvorine:reply", listener);
      ok(m.ok ? { value: m.value } : { error: m.error });
    };
    document.addEventListener("halvorine:reply", listener);
    setTimeout(() => ok({ error: "no answer within 10 s" }), 10000);
    const header = JSON.stringify({ id, cmd, kind: "args" });
    document.dispatchEvent(new CustomEvent("halvorine:invoke", { detail: header + "\\n" + text }));
  });
`;
