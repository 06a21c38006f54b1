import { describe, expect, it } from "vitest";
import { inspectorFieldOperation, inspectorFieldText } from "./inspector_parameters";

const bx = { name: "bx", value: 15 };
const angle = { name: "tilt", value: 12, unit: "deg" };
const count = { name: "n", value: 4, unit: "" };
const driven = { name: "gap", value: "bx / 2" };

describe("the inspector's parameter field", () => {
  it.each([
    ["a length in mm", bx, "mm", "15"],
    ["a length in inches", { name: "w", value: 50.8 }, "in", "2"],
    ["an angle keeps its degrees", angle, "in", "12"],
    ["a count keeps its number", count, "in", "4"],
    ["an expression shows its text", driven, "in", "bx / 2"],
  ] as const)("shows %s", (_l, p, units, text) => expect(inspectorFieldText(p, units)).toBe(text));

  it.each([
    ["a length typed in mm", bx, "mm", "40", 40],
    ["a length typed in inches is millimetres", bx, "in", "2", 50.8],
    ["a unit word wins", bx, "in", "12 mm", 12],
    ["an expression with a unit word", bx, "in", "by + 1 in", "by + 25.4"],
    ["an angle in degrees whatever the lengths", angle, "in", "30", 30],
    ["a count", count, "mm", "6", 6],
    ["an expression replaces a driven value", driven, "mm", "bx / 3", "bx / 3"],
  ] as const)("sets %s", (_l, p, units, typed, value) => expect(inspectorFieldOperation(p, units, typed)).toEqual({ op: "set_parameter", name: p.name, value }));

  it.each([
    ["the shown text", bx, "in", "0.5905512"],
    ["an empty field", bx, "mm", "  "],
    ["an unknown unit", bx, "mm", "3 furlong"],
  ] as const)("leaves the parameter alone for %s", (_l, p, units, typed) => expect(inspectorFieldOperation(p, units, typed)).toBeNull());
});
