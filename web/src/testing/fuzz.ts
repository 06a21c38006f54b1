// A fixed-seed generator for the mutation loops, so every run tries the same
// inputs and a failure can be replayed by its iteration number.
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const pick = <T>(random: () => number, items: readonly T[]): T => items[Math.floor(random() * items.length)]!;

/** A copy of `bytes` with a few bytes flipped, words overwritten, or the end cut or grown. */
export function mutateBytes(random: () => number, bytes: Uint8Array): Uint8Array {
  let out = bytes.slice();
  const edits = 1 + Math.floor(random() * 4);
  for (let i = 0; i < edits; i++) {
    const kind = Math.floor(random() * 4);
    if (kind === 0 && out.length > 0) {
      const at = Math.floor(random() * out.length);
      out[at] = out[at]! ^ (1 << Math.floor(random() * 8));
    } else if (kind === 1 && out.length >= 4) {
      const at = 4 * Math.floor((random() * out.length) / 4);
      const word = pick(random, [0, 1, 2, 3, 0xffffffff, 0x7fffffff, 0x80000000, Math.floor(random() * 1000)]);
      new DataView(out.buffer).setUint32(Math.min(at, out.length - 4), word, true);
    } else if (kind === 2) {
      out = out.slice(0, Math.floor(random() * (out.length + 1)));
    } else {
      const grown = new Uint8Array(out.length + 4 * Math.floor(random() * 3));
      grown.set(out);
      out = grown;
    }
  }
  return out;
}
