import { createWedgeReader } from "./scanWedge";

/** Types the keys `gap` ms apart from `start`, then Enter; answers what the reader made of it. */
function burst(reader: ReturnType<typeof createWedgeReader>, text: string, start: number, gap: number): string | null {
  let at = start;
  for (const ch of text) reader.key(ch, (at += gap));
  return reader.key("Enter", at + gap);
}

describe("the wedge reader", () => {
  it("takes a fast burst as a scan and leaves slow typing, short codes and a repeat within 900 ms alone", () => {
    const reader = createWedgeReader();
    expect(burst(reader, "5012345000011", 1_000, 10)).toBe("5012345000011");
    expect(burst(reader, "5012345000011", 1_300, 10)).toBeNull();
    expect(burst(reader, "RCP261216CE23", 3_000, 10)).toBe("RCP261216CE23");
    expect(burst(reader, "abc", 5_000, 10)).toBeNull();
    expect(burst(reader, "cable", 7_000, 180)).toBeNull();
  });

  it("starts again after a pause in the middle of a burst", () => {
    const reader = createWedgeReader();
    for (const ch of "junk") reader.key(ch, 100);
    expect(burst(reader, "12345678", 2_000, 5)).toBe("12345678");
  });
});
