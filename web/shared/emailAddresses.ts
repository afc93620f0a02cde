// Finding e-mail addresses in typed text (recipient fields that hold one or more addresses).

const ADDRESS = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;

/** Every address in the text, trimmed, once each (compared without case; the first spelling kept), in order. */
export function findEmailAddresses(text: string | null | undefined): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const match of (text ?? "").match(ADDRESS) ?? []) {
    const address = match.trim();
    const key = address.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(address);
  }
  return out;
}

export function joinEmailAddresses(addresses: readonly string[]): string {
  return addresses.join(", ");
}
