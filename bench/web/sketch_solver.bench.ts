// The page solver on a sketch of 200 entities: a row of 50 rectangles, each
// with coincident corners, horizontal and vertical sides, a width, a height
// and its place fixed by one dimensioned corner. Run from web/ with
// `npm run bench`.
import { bench, describe } from "vitest";
import { solveSketchLocally, type SketchContent } from "../../web/src/sketch/solver";

function rectangles(count: number): SketchContent {
  const entities: Array<Record<string, unknown>> = [];
  const constraints: Array<Record<string, unknown>> = [];
  const dimensions: Array<Record<string, unknown>> = [];
  for (let r = 0; r < count; r++) {
    const x = 60 * r;
    const c = [[x, 0], [x + 38, 1], [x + 41, 29], [x + 1, 31]];
    const id = (k: number) => `r${r}l${k}`;
    for (let k = 0; k < 4; k++) entities.push({ id: id(k), type: "line", start: c[k], end: c[(k + 1) % 4] });
    for (let k = 0; k < 4; k++) constraints.push({ id: `r${r}c${k}`, type: "coincident", refs: [`${id(k)}.end`, `${id((k + 1) % 4)}.start`] });
    constraints.push({ id: `r${r}h`, type: "horizontal", refs: [id(0), id(2)] }, { id: `r${r}v`, type: "vertical", refs: [id(1), id(3)] });
    constraints.push({ id: `r${r}f`, type: "fix", refs: [`${id(0)}.start`] });
    dimensions.push({ id: `r${r}w`, type: "length", refs: [id(0)], value: 40 }, { id: `r${r}d`, type: "distance", refs: [`${id(0)}.start`, `${id(3)}.start`], value: 30 });
  }
  return { entities, constraints, dimensions };
}

const sketch = rectangles(50);
const plain = (v: unknown) => v as number;
const first = solveSketchLocally(sketch, plain).report;
if (first.status !== "fully_constrained") throw new Error(`expected fully constrained, got ${first.status}`);

// The solver's normal matrix is dense, so a few samples suffice.
describe("a sketch of 200 entities", () => {
  bench(
    "solve",
    () => {
      solveSketchLocally(sketch, plain);
    },
    { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});
