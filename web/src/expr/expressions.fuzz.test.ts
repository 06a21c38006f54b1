import { describe, expect, it } from "vitest";
import { evaluateValue, ExprError, parseExpression } from "./expressions";
import { evaluateParameters } from "./parameters";
import { pick, seededRandom } from "../testing/fuzz";

const pieces = ["1", "2.5", ".5", "1e3", "w", "h", "pi", "sin(", "min(", "atan2(", "foo(", "(", ")", ",", "+", "-", "*", "/", "^", " ", "e", ".", "–", "\u{1F600}", "0"];

describe("expression parser under random texts", () => {
  it("answers a finite number or an ExprError with a position inside the text", () => {
    const random = seededRandom(41119);
    let values = 0;
    for (let iteration = 0; iteration < 5000; iteration++) {
      const text = Array.from({ length: 1 + Math.floor(random() * 12) }, () => pick(random, pieces)).join("");
      try {
        const v = evaluateValue(text, (n) => (n === "w" ? 40 : n === "h" ? 0 : undefined));
        expect(Number.isFinite(v)).toBe(true);
        values++;
      } catch (error) {
        if (!(error instanceof ExprError)) throw new Error(`iteration ${iteration} ${JSON.stringify(text)}: ${String(error)}`);
        expect(error.position).toBeGreaterThanOrEqual(-1);
        expect(error.position).toBeLessThanOrEqual(text.length);
      }
    }
    expect(values).toBeGreaterThan(0);
  });

  it("evaluates random parameter tables with every name in exactly one map", () => {
    const random = seededRandom(7);
    const names = ["a", "b", "c", "d", "e"];
    for (let iteration = 0; iteration < 500; iteration++) {
      const params = names.map((name) => ({ name, value: random() < 0.3 ? random() * 10 : `${pick(random, names)} ${pick(random, ["+", "*", "/"])} ${pick(random, [...names, "1", "0"])}` }));
      const t = evaluateParameters(params);
      for (const n of names) expect(t.values.has(n) !== t.errors.has(n)).toBe(true);
    }
    expect(() => parseExpression("x".repeat(100000))).not.toThrow();
  });
});
