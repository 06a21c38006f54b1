import { describe, expect, it } from "vitest";
import type { Parameter } from "../expr/parameters";
import { addParameterOperation, parameterFieldCommit, parameterUnitLabel, parameterValueFieldText, sliderRangeOperation } from "./parameter_entry";

const bx: Parameter = { name: "bx", value: 15 };
const angle: Parameter = { name: "tilt", value: 12, unit: "deg" };
const count: Parameter = { name: "n", value: 4, unit: "" };
const driven: Parameter = { name: "gap", value: "bx / 2" };
const inch: Parameter = { name: "w", value: 25.4 };

describe("a parameter's typed values", () => {
  it.each([
    ["a length in mm", bx, "mm", "15", "mm"],
    ["a length in inches", inch, "in", "1", "in"],
    ["a length with the unit named", { ...inch, unit: "mm" }, "in", "1", "in"],
    ["an angle keeps its degrees", angle, "in", "12", "°"],
    ["a count keeps its number", count, "in", "4", ""],
    ["an expression shows its text beside the display unit", driven, "in", "bx / 2", "in"],
  ] as const)("show %s", (_l, p, units, text, unit) => {
    expect(parameterValueFieldText(p.value, p.unit, units)).toBe(text);
    expect(parameterUnitLabel(p.unit, units)).toBe(unit);
  });

  it.each([
    ["a length typed in mm", bx, "mm", "40", 40],
    ["a length typed in inches is millimetres", bx, "in", "2", 50.8],
    ["a unit word wins", bx, "in", "12 mm", 12],
    ["an expression with a unit word", bx, "in", "by + 1 in", "by + 25.4"],
    ["an angle in degrees whatever the lengths", angle, "in", "30", 30],
    ["a count", count, "in", "6", 6],
    ["an expression replaces a driven value", driven, "mm", "bx / 3", "bx / 3"],
  ] as const)("set %s", (_l, p, units, typed, value) => expect(parameterFieldCommit(p, units, typed)).toEqual({ op: { op: "set_parameter", name: p.name, value } }));

  it.each([
    ["the shown text", inch, "in", " 1 "],
    ["an empty field", bx, "mm", "  "],
  ] as const)("put the stored value back for %s", (_l, p, units, typed) => expect(parameterFieldCommit(p, units, typed)).toEqual({ restore: true }));

  it("say why a unit word it does not know is not taken", () =>
    expect(parameterFieldCommit(bx, "mm", "3 furlong")).toEqual({ error: 'Unknown unit "furlong" (use mm, cm, m, in or ft)' }));

  it.each([
    ["a length in inches", "mm", "in", "10", { value: 254, unit: "mm" }],
    ["an angle as typed", "deg", "in", "10", { value: 10, unit: "deg" }],
    ["an expression", "mm", "in", "bx*2", { value: "bx*2", unit: "mm" }],
  ] as const)("add %s by the same rule", (_l, unit, display, typed, made) =>
    expect(addParameterOperation("p1", typed, unit, display)).toEqual({ op: { op: "set_parameter", name: "p1", ...made } }));

  it.each([
    ["in mm", bx, "0", "10", "mm", { min: 0, max: 10 }],
    ["in inches", bx, "0", "2", "in", { min: 0, max: 50.8 }],
    ["of an angle as typed", angle, "-5", "5", "in", { min: -5, max: 5 }],
    ["not below its minimum", bx, "10", "10", "mm", null],
    ["not from an expression", bx, "bx", "10", "mm", null],
  ] as const)("read a slider range %s", (_l, p, min, max, units, range) =>
    expect(sliderRangeOperation(p, min, max, units)).toEqual(range && { op: "set_parameter", name: p.name, ...range }));
});
