// Drawing an imported drawing's sketch in 3-D: sampling every spline (kept
// piece by piece, as the DXF import writes them) and gathering the line
// coordinates the overlay hands to the GPU (12-point splines, 8 mm wide;
// 32,500 make the largest drawing the import takes), and gathering the
// rounds of circles and arcs (radius 3, one to a 10 mm cell, as the import's
// drawings of them are laid out). Run from web/ with `npm run bench`.
import { bench, describe } from "vitest";
import { sketchLineArrays } from "../../web/src/sketch/sketch_lines";

function importedSplines(count: number) {
  const knots = [0, 0, 0, 0, ...[1, 2, 3, 4, 5, 6, 7, 8].flatMap((k) => [k, k, k]), 9, 9, 9, 9];
  const entities = Array.from({ length: count }, (_, i) => {
    const x = 10 * (i % 1000);
    const y = 10 * Math.floor(i / 1000);
    const points = Array.from({ length: 28 }, (_, j) => [x + (8 * j) / 27, y + (j % 3)]);
    return { id: `s${i + 1}`, type: "spline", kind: "control", degree: 3, knots, points };
  });
  return [{ id: "dxf1", type: "sketch", plane: "XY", entities }];
}

const frame = { origin: [0, 0, 0], uAxis: [1, 0, 0], vAxis: [0, 1, 0] };
const report = { sketches: [{ id: "dxf1", frame }], features: [{ id: "dxf1", status: "ok" }] };

for (const count of [4_000, 32_500]) {
  const features = importedSplines(count);
  describe(`a sketch of ${count.toLocaleString("en")} imported splines`, () => {
    bench("sample and gather its lines", () => {
      const lines = sketchLineArrays({ modelId: "m1", features, report, visibility: {}, selectedFeatureId: null, openSketchId: null });
      if (lines.normal.strips.length === 0) throw new Error("nothing drawn");
    }, { iterations: 3, time: 0 });
  });
}

function importedRounds(kind: "circle" | "arc", count: number) {
  const entities = Array.from({ length: count }, (_, i) => {
    const x = 10 * (i % 1000) + 4;
    const y = 10 * Math.floor(i / 1000) + 4;
    return kind === "circle"
      ? { id: `c${i + 1}`, type: "circle", center: [x, y], radius: 3 }
      : { id: `a${i + 1}`, type: "arc", center: [x, y], start: [x + 3, y], end: [x, y + 3] };
  });
  return [{ id: "dxf1", type: "sketch", plane: "XY", entities }];
}

for (const [kind, count] of [["circle", 20_000], ["arc", 200_000]] as const) {
  const features = importedRounds(kind, count);
  describe(`a sketch of ${count.toLocaleString("en")} imported ${kind}s`, () => {
    bench("gather its rounds", () => {
      const lines = sketchLineArrays({ modelId: "m1", features, report, visibility: {}, selectedFeatureId: null, openSketchId: null });
      if (lines.normal.rounds.length === 0) throw new Error("nothing drawn");
    }, { iterations: 20, time: 0 });
  });
}
