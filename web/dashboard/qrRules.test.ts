import {
  batchLines,
  batchPrintHtml,
  logoAllowed,
  parseHistory,
  printerCaption,
  qrEscPos,
  singlePrintHtml,
  toRaster,
  withHistoryEntry,
  type QrHistoryEntry,
} from "./qrRules";

const png = "data:image/png;base64,iVBORw0KGgo=";
const entry = (text: string, id = text): QrHistoryEntry => ({ id, text, type: "text", createdAt: "2026-12-16T10:00:00Z", dataUrl: png });

describe("QR history", () => {
  it("keeps one entry per text, the newest first, and at most 50", () => {
    const list = withHistoryEntry([entry("a"), entry("b")], entry("a", "new"));
    expect(list.map((e) => e.id)).toEqual(["new", "b"]);
    const full = Array.from({ length: 50 }, (_, i) => entry(`t${i}`));
    expect(withHistoryEntry(full, entry("x"))).toHaveLength(50);
    expect(parseHistory("{bad")).toEqual([]);
    expect(parseHistory(JSON.stringify([entry("ok"), { text: 1 }, null]))).toEqual([entry("ok")]);
  });

  it("draws a logo only at levels Q and H with an address", () => {
    expect([
      logoAllowed("M", true, "x.png"),
      logoAllowed("Q", true, "x.png"),
      logoAllowed("H", true, " "),
      logoAllowed("H", false, "x"),
    ]).toEqual([false, true, false, false]);
  });
});

describe("QR print pages", () => {
  it("escape the texts and take only images drawn here", () => {
    const lines = batchLines(' https://a.example/?q=1&x=2 \n\n<script>alert(1)</script>\n"><img src=x onerror=alert(2)>\r\n');
    expect(lines).toHaveLength(3);
    const html = batchPrintHtml([
      ...lines.map((text) => ({ text, dataUrl: png })),
      { text: "outside image", dataUrl: 'javascript:alert(3)" onerror="alert(4)' },
    ]);
    expect(html).not.toMatch(/<script|<img src=x|<[^>]* onerror=/i);
    expect(html).toContain("https://a.example/?q=1&amp;x=2");
    expect(html).toContain("&lt;script&gt;alert(1)&lt;/script&gt;");
    expect(html.match(/<img /g)).toHaveLength(4);
    expect(html).toContain('<img src="" alt="QR code"><figcaption>outside image');
    expect(singlePrintHtml(png, "</p><script>x</script>")).toContain("<p>&lt;/p&gt;&lt;script&gt;x&lt;/script&gt;</p>");
  });
});

describe("QR on the receipt printer", () => {
  it("packs dark dots into padded rows, top bit first, and frames them in ESC/POS", () => {
    // 10 × 2 dots: row 0 dark at x=0 and x=9, row 1 dark at x=1 only; mid grey (127) is dark, 128 is light.
    const width = 10;
    const data = new Uint8ClampedArray(width * 2 * 4).fill(255);
    const dot = (x: number, y: number, v: number) => data.set([v, v, v, 255], (y * width + x) * 4);
    dot(0, 0, 0);
    dot(9, 0, 127);
    dot(1, 1, 0);
    dot(2, 1, 128);
    const raster = toRaster({ width, height: 2, data });
    expect(raster).toEqual({ widthBytes: 2, height: 2, bits: Uint8Array.from([0x80, 0x40, 0x40, 0x00]) });

    const bytes = Array.from(qrEscPos(raster, "Wi-Fi: café\n€ guest network for the shop floor"));
    const caption = Array.from("Wi-Fi: caf guest network for the", (c) => c.charCodeAt(0));
    expect(printerCaption("Wi-Fi: café\n€ guest network for the shop floor")).toBe("Wi-Fi: caf guest network for the");
    expect(bytes).toEqual([
      ...[0x1b, 0x40, 0x1b, 0x61, 0x01, 0x1d, 0x76, 0x30, 0x00, 2, 0, 2, 0],
      ...[0x80, 0x40, 0x40, 0x00, 0x0a, 0x1b, 0x61, 0x01],
      ...caption,
      ...[0x0a, 0x1b, 0x64, 0x03, 0x1d, 0x56, 0x01],
    ]);
  });
});
