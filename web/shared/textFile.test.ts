import { readTextFile } from "./textFile";

const MiB = 1024 * 1024;

describe("reading a list file", () => {
  it("reads a large file in pieces with its progress, characters split between pieces kept whole", async () => {
    // "é" is two bytes in UTF-8: the first ends the first piece, the second begins the next.
    const text = "a".repeat(MiB - 1) + "é" + "b".repeat(MiB);
    const progress: number[] = [];
    const read = await readTextFile(new Blob([text]), { onProgress: (done) => progress.push(done) });
    expect(read).toEqual({ ok: true, value: { text, encoding: "UTF-8" } });
    expect(progress).toEqual([MiB, 2 * MiB, 2 * MiB + 1]);
  });

  it.each([
    [
      "a file over the bound",
      new Blob([new Uint8Array(3 * MiB)]),
      2 * MiB,
      "This file is 3 MB: import lists of up to 2 MB, splitting a larger one into parts.",
    ],
    [
      "UTF-16 without its mark",
      new Blob([new Uint8Array([0x61, 0, 0x2c, 0, 0x62, 0])]),
      undefined,
      "This file is not plain text (or is UTF-16 without its byte-order mark): save it as CSV UTF-8 and import again.",
    ],
    [
      "a workbook",
      new Blob([new Uint8Array([0x50, 0x4b, 3, 4, 0x14, 0, 6, 0])]),
      undefined,
      "This file is not plain text (or is UTF-16 without its byte-order mark): save it as CSV UTF-8 and import again.",
    ],
  ])("refuses %s with what to do", async (_name, file, maxBytes, error) => {
    expect(await readTextFile(file, { maxBytes })).toEqual({ ok: false, error });
  });
});
