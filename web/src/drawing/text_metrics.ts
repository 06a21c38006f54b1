// The advance widths the sheet layout sizes its texts by (1/1000 em of the
// two sans-serif faces of the exported sheets, capitals 0.718 em high). The
// sheet draws each text at exactly that width, whatever face the system
// finds: a dimension's texts are laid out as separate runs ("Ø10", then
// " THRU"), and a wider face would run one into the next.

const kCapHeightPerEm = 0.718;
const kFallbackAdvance = 556;

// Printable ASCII 32..126, by code point − 32.
const kRegular = [
  278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
  556, 556, 556, 556, 556, 556, 556, 556, 556, 556,
  278, 278, 584, 584, 584, 556, 1015,
  667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
  722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,
  278, 278, 278, 469, 556, 333,
  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
  556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,
  334, 260, 334, 584,
];
const kBold = [
  278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
  556, 556, 556, 556, 556, 556, 556, 556, 556, 556,
  333, 333, 584, 584, 584, 611, 975,
  722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
  722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,
  333, 278, 333, 584, 556, 333,
  556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,
  611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500,
  389, 280, 389, 584,
];
// The symbols outside ASCII that drawings use: code point, regular, bold.
const kSymbols = new Map<number, [number, number]>([
  [0x00b0, [400, 400]], [0x00b1, [584, 584]], [0x00b2, [333, 333]], [0x00b3, [333, 333]], [0x00b5, [556, 611]],
  [0x00b7, [278, 278]], [0x00c4, [667, 722]], [0x00d6, [778, 778]], [0x00d7, [584, 584]], [0x00d8, [778, 778]],
  [0x00dc, [722, 722]], [0x00df, [611, 611]], [0x00e4, [556, 556]], [0x00e9, [556, 556]], [0x00f6, [556, 611]],
  [0x00f8, [611, 611]], [0x00fc, [556, 611]], [0x2013, [556, 556]], [0x2014, [1000, 1000]], [0x2022, [350, 350]],
]);

/** The laid-out width (sheet mm) of a text drawn on one line at cap height `h` mm. */
export function layoutTextWidth(text: string, h: number, bold = false): number {
  const table = bold ? kBold : kRegular;
  let sum = 0;
  for (const ch of text) {
    const c = ch.codePointAt(0) ?? 0;
    const symbol = kSymbols.get(c);
    if (c >= 32 && c <= 126) sum += table[c - 32] ?? kFallbackAdvance;
    else if (symbol) sum += bold ? symbol[1] : symbol[0];
    else sum += kFallbackAdvance;
  }
  return (sum / 1000) * (h / kCapHeightPerEm);
}
