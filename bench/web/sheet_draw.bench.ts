// First draw of a large sheet: reading the shell's answer, writing the path
// data of every item, and one pick pass under the pointer. Run from web/ with
// `npm run bench`.
import { bench, describe } from "vitest";
import { itemPath, pickAt } from "../../web/src/drawing/canvas_math";
import { readDrawingState } from "../../web/src/drawing/state";

function largeState(count: number): unknown {
  const items: unknown[] = [];
  for (let i = 0; i < count; i++) {
    const x = (i % 400) + 10;
    const y = Math.floor(i / 400) % 280 + 10;
    const view = `v${i % 8}`;
    switch (i % 5) {
      case 0: items.push({ k: "line", a: [x, y], b: [x + 0.8, y + 0.3], layer: "visible", view, ref: `b0:e${i}` }); break;
      case 1: items.push({ k: "arc", c: [x, y], r: 0.4, start: 10, sweep: 200, layer: "hidden", view, ref: `b0:e${i}` }); break;
      case 2: items.push({ k: "circle", c: [x, y], r: 0.3, layer: "center", view, ref: `b0:e${i}` }); break;
      case 3: items.push({ k: "polyline", pts: [[x, y], [x + 0.5, y], [x + 0.5, y + 0.5]], layer: "hatch" }); break;
      default: items.push({ k: "text", text: "Ø12", p: [x, y], h: 2.5, anchor: "middle", layer: "dim", view, dim: `d${i}` });
    }
  }
  const views = Array.from({ length: 8 }, (_, i) => ({ id: `v${i}`, min: [i * 50, 0], max: [i * 50 + 50, 290], position: [i * 50 + 25, 145], anchor: [0, 0], scale: 1, label: null }));
  return {
    modelId: "m1", revision: 1, dirty: false, warnings: [],
    document: { name: "Large", sheet: {}, views: views.map((v) => ({ id: v.id })), dimensions: [], annotations: [] },
    sheets: [{ id: "s1", index: 0, width: 420, height: 297, items, views, dimensions: [] }],
    views: [],
  };
}

const raw = largeState(100_000);
const read = readDrawingState(raw);
if (!read.ok) throw new Error(read.error);
const sheet = read.state.sheets[0]!;

describe("a sheet of 100,000 items", () => {
  bench("read the answer", () => {
    readDrawingState(raw);
  });
  bench("path data of every item", () => {
    for (const item of sheet.items) itemPath(item);
  });
  bench("one pick under the pointer", () => {
    pickAt(sheet, [210.3, 148.6], 3);
  });
});
