import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { kBracketRaw } from "./fixture";
import { itemPath, pickAt } from "./canvas_math";
import { readDrawingState } from "./state";

const junk = [null, 0, -1, 1e308, "x", "", true, [], {}, [1], [1, 2, 3], [NaN, 0], ["a", "b"], { k: "line" }, { id: 7 }];

/** Replaces, drops or adds one member somewhere inside the value. */
function mutate(random: () => number, value: any): any {
  if (value === null || typeof value !== "object" || random() < 0.15) return pick(random, junk);
  const copy: any = Array.isArray(value) ? value.slice() : { ...value };
  const keys = Object.keys(copy);
  if (keys.length === 0) return copy;
  const key = pick(random, keys);
  const roll = random();
  if (roll < 0.1 && !Array.isArray(copy)) delete copy[key];
  else if (roll < 0.15) copy[`extra${Math.floor(random() * 3)}`] = pick(random, junk);
  else copy[key] = mutate(random, copy[key]);
  return copy;
}

describe("the drawing state reader under mutated answers", () => {
  it("reads or refuses with a sentence, and whatever it reads can be drawn and picked", () => {
    const random = seededRandom(41170);
    let read = 0;
    for (let iteration = 0; iteration < 3000; iteration++) {
      let value: any = kBracketRaw;
      const edits = 1 + Math.floor(random() * 3);
      for (let i = 0; i < edits; i++) value = mutate(random, value);
      const result = readDrawingState(value);
      if (!result.ok) {
        expect(result.error, `iteration ${iteration}`).toMatch(/^invalid drawing state: \S/);
        continue;
      }
      read++;
      for (const sheet of result.state.sheets) {
        for (const item of sheet.items) {
          const d = itemPath(item);
          if (d !== null) expect(d).not.toMatch(/NaN|Infinity/);
        }
        pickAt(sheet, [random() * sheet.width, random() * sheet.height], 0.5 + random() * 4);
      }
    }
    expect(read).toBeGreaterThan(100);
  });
});
