import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { countsText, initialChoices, previewPaths, readInspection, sizeText } from "./dxf_import";

const values: unknown[] = [null, undefined, 0, -1, 1e300, NaN, Infinity, "", "mm", "in", "x", true, [], {}, [1], [1, 2], [[0, 0], [1, 1]], [[NaN, 0]], { a: 1 }, { line: -3 }];
const keys = ["units", "layers", "preview", "extents", "counts", "skipped", "warnings"];
const inner = ["name", "entities", "frozen", "off", "layer", "points"];

describe("DXF inspection answers under random shapes", () => {
  it("never throws and yields finite previews", () => {
    const random = seededRandom(41110);
    for (let i = 0; i < 2000; i++) {
      const o: Record<string, unknown> = {};
      for (let k = Math.floor(random() * 6); k > 0; k--) {
        const key = pick(random, keys);
        o[key] = random() < 0.5 ? pick(random, values) : Array.from({ length: 3 }, () => {
          const e: Record<string, unknown> = {};
          for (let j = Math.floor(random() * 4); j > 0; j--) e[pick(random, inner)] = pick(random, values);
          return e;
        });
      }
      const ins = readInspection(random() < 0.05 ? pick(random, values) : o);
      const c = { ...initialChoices(ins, random() < 0.5), layers: ins.preview.map((p) => p.layer) };
      for (const p of previewPaths(ins, c)) expect(p).not.toMatch(/NaN|Infinity/);
      sizeText(ins, c);
      countsText(ins);
    }
  });
});
