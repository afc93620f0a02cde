// Where e-mailed links may send a browser: the site itself, or an address matching one of the
// allowed patterns. Patterns follow the hosted service's rule: "*" stands for any run of characters
// without "." or "/", "**" for any run at all, "?" for one character other than "." and "/";
// everything else stands for itself and the pattern must cover the whole address. Addresses are
// compared in their normal form, and one that carries a user name or password is never followed.

function patternRegExp(pattern: string): RegExp {
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    const ch = pattern[i];
    if (ch === '*' && pattern[i + 1] === '*') {
      out += '.*';
      i++;
    } else if (ch === '*') out += '[^./]*';
    else if (ch === '?') out += '[^./]';
    else out += ch.replace(/[\\^$.|+()[\]{}]/g, '\\$&');
  }
  return new RegExp(`^${out}$`, 's');
}

/** The address in normal form when it is on the site (same origin, under its path) or matches an allowed pattern; else null. */
export function allowedRedirect(address: string, siteUrl: string, patterns: string[]): string | null {
  let target: URL;
  try {
    target = new URL(address);
  } catch {
    return null;
  }
  if (target.username || target.password) return null;
  try {
    const site = new URL(siteUrl);
    const sitePath = site.pathname.endsWith('/') ? site.pathname : `${site.pathname}/`;
    const targetPath = target.pathname.endsWith('/') ? target.pathname : `${target.pathname}/`;
    if (target.origin === site.origin && site.origin !== 'null' && targetPath.startsWith(sitePath)) return target.href;
  } catch {
    // A site address that does not parse allows nothing by itself.
  }
  return patterns.some((p) => patternRegExp(p).test(target.href)) ? target.href : null;
}
