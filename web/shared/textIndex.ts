// Texts numbered in the order they first come: 0, 1, 2, … A year of sales asks for tens of
// thousands of receipts, repairs and ticket names at a time; a Map of that many fresh texts spends
// most of its time growing and copying itself, where this table keeps its slots and each text's
// hash in typed arrays and compares two texts only when their hashes agree.

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 16777619;

function hashOf(text: string): number {
  let h = FNV_OFFSET;
  for (let k = 0; k < text.length; k++) h = Math.imul(h ^ text.charCodeAt(k), FNV_PRIME);
  return h;
}

export class TextIndex {
  // Slots hold a text's number plus one, so an empty slot is zero; open addressing, never over half full.
  private slots: Int32Array;
  private hashes: Int32Array;
  private mask: number;
  /** The texts by their numbers (room for `expected` at the start: a list grown a push at a time copies itself). */
  readonly texts: string[];
  private count = 0;

  /** `expected`: about how many texts will come (the table grows past it when more do). */
  constructor(expected = 8) {
    let size = 16;
    while (size < expected * 2) size *= 2;
    this.slots = new Int32Array(size);
    this.hashes = new Int32Array(size);
    this.mask = size - 1;
    this.texts = new Array<string>(expected);
  }

  get size(): number {
    return this.count;
  }

  /** The text's number, -1 when it has none. */
  indexOf(text: string): number {
    const h = hashOf(text);
    for (let j = h & this.mask, at = this.slots[j]; at !== 0; j = (j + 1) & this.mask, at = this.slots[j])
      if (this.hashes[j] === h && this.texts[at - 1] === text) return at - 1;
    return -1;
  }

  /** The text's number, a new one (the next) when it is new. */
  add(text: string): number {
    const h = hashOf(text);
    let j = h & this.mask;
    for (let at = this.slots[j]; at !== 0; at = this.slots[j]) {
      if (this.hashes[j] === h && this.texts[at - 1] === text) return at - 1;
      j = (j + 1) & this.mask;
    }
    const n = this.count++;
    this.texts[n] = text;
    this.slots[j] = n + 1;
    this.hashes[j] = h;
    if (this.count * 2 > this.slots.length) this.grow();
    return n;
  }

  private grow(): void {
    const slots = new Int32Array(this.slots.length * 2);
    const hashes = new Int32Array(slots.length);
    const mask = slots.length - 1;
    for (let i = 0; i < this.slots.length; i++) {
      const at = this.slots[i];
      if (at === 0) continue;
      let j = this.hashes[i] & mask;
      while (slots[j] !== 0) j = (j + 1) & mask;
      slots[j] = at;
      hashes[j] = this.hashes[i];
    }
    this.slots = slots;
    this.hashes = hashes;
    this.mask = mask;
  }
}
