import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import {
  checkValue,
  evaluateValue,
  ExprError,
  formatValue,
  isPlainNumber,
  kMaxExpressionDepth,
  parseExpression,
  parseValueText,
  renameInExpression,
} from "./expressions";

const shared = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../testdata/expression_values.json", import.meta.url)), "utf8"),
) as { parameters: Record<string, number>; cases: Array<{ text: string; value: number; tolerance?: number }> };

describe("expression values", () => {
  const resolver = (n: string) => shared.parameters[n];
  it.each(shared.cases)("$text = $value", ({ text, value, tolerance }) => {
    const got = evaluateValue(text, resolver);
    if (tolerance) expect(Math.abs(got - value)).toBeLessThanOrEqual(tolerance);
    else expect(got).toBe(value);
  });

  it("rounds halves away from zero, as the core does", () => {
    expect([evaluateValue("round(-2.5)"), evaluateValue("round(2.5)"), evaluateValue("round(-2.4)"), evaluateValue("round(0.4)")]).toEqual([-3, 3, -2, 0]);
  });

  it("takes pi as the constant even when a parameter has that name", () => {
    expect(evaluateValue("pi", () => 3)).toBe(Math.PI);
  });
});

describe("expression refusals", () => {
  it.each([
    ["+2", 'Unexpected "+" at 1', 0],
    ["min()", "min() takes at least 1 argument", 0],
    ["atan2(1)", "atan2() takes 2 arguments", 0],
    ["sqrt(1, 2)", "sqrt() takes 1 argument", 0],
    ["foo(1)", 'Unknown function "foo"', 0],
    ["toString(1)", 'Unknown function "toString"', 0],
    ["sin", 'Unknown parameter "sin"', 0],
    ["(1+2", 'Expected ")"', 4],
    ["min(1 2)", 'Expected ")" at 7', 6],
    ["1 2", 'Unexpected "2" at 3', 2],
    ["1 .50", 'Unexpected "0.5" at 3', 2],
    ["2x", 'Unexpected "x" at 2', 1],
    ["1e", 'Unexpected "e" at 2', 1],
    ["1+", "Unexpected end of expression", 2],
    ["   ", "Empty expression", 0],
    ["1 . 2", 'Unexpected "."', 2],
    ["3 – 1", 'Unexpected "–"', 2],
    ["1/0", "Division by zero", -1],
    ["1/(2-2)", "Division by zero", -1],
    ["1/-0", "Division by zero", -1],
    ["sqrt(-1)", "Result is not a finite number", -1],
    ["asin(2)", "Result is not a finite number", -1],
    ["1e308*10", "Result is not a finite number", -1],
    ["(-8)^(1/3)", "Result is not a finite number", -1],
    ["w + 1", 'Unknown parameter "w"', 0],
  ])("%s fails with %s", (text, message, position) => {
    let thrown: unknown;
    try {
      evaluateValue(text);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(ExprError);
    expect(thrown).toMatchObject({ message, position });
  });

  it("refuses non-finite stored numbers and absent values", () => {
    expect(() => evaluateValue(Infinity)).toThrow("Not a finite number");
    expect(checkValue("")).toEqual({ ok: false, error: "Value required" });
    expect(checkValue(undefined)).toEqual({ ok: false, error: "Value required" });
    expect(checkValue(NaN)).toEqual({ ok: false, error: "Not a finite number" });
    expect(checkValue("2*3")).toEqual({ ok: true, value: 6 });
  });

  it("bounds nesting instead of exhausting the stack", () => {
    const deep = "(".repeat(100000) + "1" + ")".repeat(100000);
    expect(() => parseExpression(deep)).toThrow("Expression is nested too deeply");
    const fine = "(".repeat(kMaxExpressionDepth / 4) + "1" + ")".repeat(kMaxExpressionDepth / 4);
    expect(evaluateValue(fine)).toBe(1);
    expect(() => parseExpression("-".repeat(100000) + "1")).toThrow("Expression is nested too deeply");
  });
});

describe("value texts", () => {
  it.each([
    [" -12.5e3 ", true],
    ["5.", true],
    [".5", true],
    ["1E-3", true],
    ["+5", false],
    ["1,5", false],
    ["5mm", false],
    ["", false],
    [".", false],
  ])("%j plain: %s", (text, plain) => {
    expect(isPlainNumber(text)).toBe(plain);
  });

  it("stores plain numbers as numbers and everything else as trimmed text", () => {
    expect(parseValueText("  10 ")).toBe(10);
    expect(parseValueText("  w/2 ")).toBe("w/2");
    expect(parseValueText("   ")).toBe("");
  });

  it.each([
    [0.1 + 0.2, "0.3"],
    [1 / 3, "0.333333333"],
    [-0.0000000001, "0"],
    [2e-7, "2e-7"],
    [1e21, "1e+21"],
    [123456789012, "123456789012"],
    ["w/2", "w/2"],
  ])("formats %s as %s", (value, text) => {
    expect(formatValue(value)).toBe(text);
  });

  it("renames whole identifiers only", () => {
    expect(renameInExpression("w*2 + w2 + 1e3 + .w + w", "w", "width")).toBe("width*2 + w2 + 1e3 + .w + width");
    expect(renameInExpression("2e3", "e3", "x")).toBe("2e3");
    expect(renameInExpression(5, "w", "width")).toBe(5);
  });
});
