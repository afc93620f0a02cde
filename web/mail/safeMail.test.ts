import { cleanMailHtml, readingFrameDocument } from "./safeMail";

describe("remote content in received mail", () => {
  const REMOTE = "https://tracker.example/open.gif";
  const INLINE = "data:image/png;base64,iVBORw0KGgo=";
  it.each([
    ["a picture", `<img src="${REMOTE}" alt="logo">`, "src", true],
    ["a picture by a relative address", `<img src="pixel.gif">`, "src", true],
    ["a table background", `<table background="${REMOTE}"><tr><td>x</td></tr></table>`, "background", true],
    ["a cell background", `<table><tr><td background="${REMOTE}">x</td></tr></table>`, "background", true],
    ["an SVG image", `<svg><image href="${REMOTE}" width="1" height="1"></image></svg>`, "href", true],
    ["an SVG image by xlink", `<svg><image xlink:href="${REMOTE}"></image></svg>`, "xlink:href", true],
    ["a video poster", `<video poster="${REMOTE}"></video>`, "poster", true],
    ["a video source", `<video><source src="${REMOTE}"></video>`, "src", true],
    ["an audio clip", `<audio src="${REMOTE}"></audio>`, "src", true],
    ["a picture carried in the message", `<img src="${INLINE}">`, "src", false],
    ["a picture attached to the message", `<img src="cid:logo@shop">`, "src", false],
    ["a link, which loads nothing until followed", `<a href="${REMOTE}">open</a>`, "href", false],
  ])("%s: left out until asked for, kept when asked", (_name, html, attribute, remote) => {
    const hidden = cleanMailHtml(html);
    const shown = cleanMailHtml(html, true);
    expect(hidden.remoteBlocked).toBe(remote);
    expect(shown.remoteBlocked).toBe(false);
    const value = (clean: string) => {
      const doc = new DOMParser().parseFromString(`<body>${clean}</body>`, "text/html");
      const el = [...doc.body.querySelectorAll("*")].find((e) => e.hasAttribute(attribute));
      return el?.getAttribute(attribute) ?? null;
    };
    expect(value(shown.html)).not.toBeNull();
    if (remote) {
      expect(value(hidden.html)).toBeNull();
      expect(hidden.html).not.toContain("tracker.example");
      expect(hidden.html).not.toContain("pixel.gif");
    } else expect(value(hidden.html)).toBe(value(shown.html));
  });

  it("lets the reading frame fetch pictures only for a message the reader asked for", () => {
    const policy = (doc: string) => /img-src ([^;]*);/.exec(doc)![1];
    expect(policy(readingFrameDocument("<p>x</p>"))).toBe("data:");
    expect(policy(readingFrameDocument("<p>x</p>", true))).toBe("https: http: data:");
  });
});
