import { describe, expect, it } from "vitest";
import { renameInExpression } from "./expressions";
import { evaluateParameters, parameterReferences, renameParameterOps, sliderRange, type Parameter } from "./parameters";

describe("parameter table", () => {
  it("names cycles, repeats them for dependents and words other failures", () => {
    const params: Parameter[] = [
      { name: "a", value: "b+1" },
      { name: "b", value: "a*2" },
      { name: "c", value: "a+1" },
      { name: "d", value: "zz" },
      { name: "e", value: "d+1" },
      { name: "f", value: "g*2" },
      { name: "g", value: 3 },
      { name: "s", value: "s" },
    ];
    const t = evaluateParameters(params);
    expect(Object.fromEntries(t.errors)).toEqual({
      a: "Circular reference: a → b → a",
      b: "Circular reference: a → b → a",
      c: "Circular reference: a → b → a",
      d: 'Unknown parameter "zz"',
      e: 'Depends on "d", which has an error',
      s: "Circular reference: s → s",
    });
    expect(Object.fromEntries(t.values)).toEqual({ f: 6, g: 3 });
  });

  it("looks up the later of two records with one name", () => {
    const t = evaluateParameters([{ name: "a", value: 1 }, { name: "b", value: "a*10" }, { name: "a", value: 2 }]);
    expect(t.values.get("b")).toBe(20);
  });
});

describe("references and renaming", () => {
  const doc = {
    parameters: [
      { name: "w", value: 10, unit: "mm", min: 1 },
      { name: "h", value: "w*2 + w2" },
      { name: "k", value: "w2" },
    ],
    features: [
      { id: "f1", type: "extrude", distance: "w/2", sketch: "w", endCondition: "w" },
      { id: "f2", type: "hole", size: "w", depth: { value: 3 } },
      { id: "f3", type: "fillet", radius: 2, endCondition: { offset: "w+1" }, tags: ["x.w", "w"] },
    ],
  };

  it("finds referencing features and parameters in document order", () => {
    expect(parameterReferences(doc, "w")).toEqual({ features: ["f1", "f3"], parameters: ["h"] });
  });

  it("finds a cylinder's base and a plane's normal, not a plane's base or a face's normal", () => {
    const placed = {
      parameters: [{ name: "XY", value: 1 }],
      features: [
        { id: "c1", type: "cylinder", radius: 2, height: 3, base: ["XY", 0, 8] },
        { id: "s1", type: "sketch", plane: { base: "XY", normal: [0, 0, "XY"] } },
        { id: "s2", type: "sketch", plane: { base: "XY", offset: 2 } },
        { id: "d1", type: "draft", faces: { normal: "XY" }, angle: 2 },
      ],
    };
    expect(parameterReferences(placed, "XY")).toEqual({ features: ["c1", "s1"], parameters: [] });
    expect(renameParameterOps(placed, "XY", "bx", renameInExpression).slice(1, 3)).toEqual([
      { op: "update_feature", id: "c1", patch: { base: ["bx", 0, 8] } },
      { op: "update_feature", id: "s1", patch: { plane: { base: "XY", normal: [0, 0, "bx"] } } },
    ]);
  });

  it("renames through one batch that creates first and deletes last", () => {
    expect(renameParameterOps(doc, "w", "width", renameInExpression)).toEqual([
      { op: "set_parameter", name: "width", value: 10, min: 1, unit: "mm" },
      { op: "set_parameter", name: "h", value: "width*2 + w2" },
      { op: "update_feature", id: "f1", patch: { distance: "width/2" } },
      { op: "update_feature", id: "f3", patch: { endCondition: { offset: "width+1" }, tags: ["x.w", "width"] } },
      { op: "delete_parameter", name: "w" },
    ]);
    expect(renameParameterOps(doc, "nope", "x", renameInExpression)).toEqual([]);
  });
});

describe("slider range", () => {
  it.each([
    [10, { unit: "mm" }, { min: 0, max: 20, step: 0.1 }],
    [5, { unit: "" }, { min: 2, max: 8, step: 1 }],
    [0.5, { unit: "" }, { min: 0.5, max: 3.5, step: 1 }],
    [-4, {}, { min: -14, max: 6, step: 0.1 }],
    [5, { min: 5, max: 5 }, { min: 5, max: 6, step: 0.01 }],
    [100, { unit: "mm" }, { min: 50, max: 150, step: 0.5 }],
  ])("%s with %j", (v, p, range) => {
    expect(sliderRange(v, p)).toEqual(range);
  });
});
