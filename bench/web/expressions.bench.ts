// Ten thousand parameter expressions parsed and evaluated against named
// parameters, as a part with many driven values is shown. Run from web/ with
// `npm run bench`.
import { bench, describe } from "vitest";
import { evaluateTree, parseExpression } from "../../web/src/expr/expressions";

const texts = Array.from({ length: 10_000 }, (_, i) =>
  i % 4 === 0 ? `width * ${i % 7 + 1} / 2 + 3` : i % 4 === 1 ? `sqrt(height^2 + width^2) - ${i % 11}` : i % 4 === 2 ? `max(width, height) * cos(${i % 90})` : `(width + height) / 3 + round(${i} / 7)`,
);
const values = new Map([
  ["width", 40],
  ["height", 30],
]);
const resolver = (name: string) => values.get(name);
const trees = texts.map((t) => parseExpression(t));

describe("10,000 expressions", () => {
  bench("parse", () => {
    for (const t of texts) parseExpression(t);
  });
  bench("evaluate", () => {
    for (const t of trees) evaluateTree(t, resolver as never);
  });
});
