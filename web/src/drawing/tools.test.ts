import { describe, expect, it } from "vitest";
import { bracketState } from "./fixture";
import {
  inferDimension, nextDatumLetter, ordinateOperation, ordinateRef, pickForDimension, pickForOrdinate, pickForSymbol,
  symbolFormValid, symbolOperation, toggleTool, toolHint, type DrawingTool, type SymbolForm,
} from "./tools";

const state = bracketState();
const frameV1 = state.sheets[0]!.views[0]!;

describe("Smart Dimension kind inference", () => {
  it.each([
    [["b0:e1"], { kind: "horizontal", refs: ["b0:e1.start", "b0:e1.end"] }],
    [["b0:e3"], { kind: "vertical", refs: ["b0:e3.start", "b0:e3.end"] }],
    [["b0:e9"], { kind: "linear", refs: ["b0:e9"] }],
    [["b0:e5"], { kind: "diameter", refs: ["b0:e5"] }],
    [["b0:e6"], { kind: "radius", refs: ["b0:e6"] }],
    [["b0:e1", "b0:e2"], { kind: "vertical", refs: ["b0:e1", "b0:e2"] }],
    [["b0:e3", "b0:e4"], { kind: "horizontal", refs: ["b0:e3", "b0:e4"] }],
    [["b0:e1", "b0:e9"], { kind: "angle", refs: ["b0:e1", "b0:e9"] }],
    [["b0:e5", "b0:e4"], { kind: "horizontal", refs: ["b0:e5.center", "b0:e4"] }],
    [["b0:e5", "b0:e7"], { kind: "vertical", refs: ["b0:e5.center", "b0:e7"] }],
    [["b0:e7"], null], [["b0:e8"], null], [["b0:e1", "nope"], null], [["b0:e1", "b0:e2", "b0:e3"], null],
  ])("%j gives %j", (refs, expected) => expect(inferDimension(state, "v1", refs)).toEqual(expected));
});

describe("Smart Dimension picks", () => {
  const dim = (view: string | undefined, refs: string[]): DrawingTool => ({ kind: "dimension", ...(view ? { view } : {}), refs });
  it.each([
    ["a first line waits", dim(undefined, []), "v1", "b0:e1", { kind: "tool", tool: dim("v1", ["b0:e1"]) }],
    ["a circle commits at once", dim(undefined, []), "v1", "b0:e5", { kind: "commit", tool: dim("v1", ["b0:e5"]) }],
    ["a second edge commits", dim("v1", ["b0:e1"]), "v1", "b0:e2", { kind: "commit", tool: dim("v1", ["b0:e1", "b0:e2"]) }],
    ["the same edge again commits it alone", dim("v1", ["b0:e1"]), "v1", "b0:e1", { kind: "commit", tool: dim("v1", ["b0:e1"]) }],
    ["another view starts afresh", dim("v1", ["b0:e1"]), "v2", "b0:e1", { kind: "tool", tool: dim("v2", ["b0:e1"]) }],
    ["an unknown edge is ignored", dim("v1", ["b0:e1"]), "v1", "b9:e9", { kind: "ignored" }],
    ["no dimension tool, no pick", { kind: "select" } as DrawingTool, "v1", "b0:e1", { kind: "ignored" }],
  ])("%s", (_, tool, view, edge, outcome) => expect(pickForDimension(state, tool, view, edge)).toEqual(outcome));
});

describe("ordinate tool", () => {
  it.each([
    ["a circle gives its centre", "b0:e5", [100, 100], "b0:e5.center"],
    ["a point gives its id", "b0:e7", [100, 110], "b0:e7"],
    ["a line end near b", "b0:e1", [118, 90], "b0:e1.end"],
    ["a line end near a", "b0:e1", [82, 90], "b0:e1.start"],
    ["a tie gives start", "b0:e1", [100, 90], "b0:e1.start"],
    ["an unknown edge keeps the bare id", "zz", [0, 0], "zz"],
  ])("%s", (_, edge, click, ref) => expect(ordinateRef(state, "v1", edge, click as [number, number], frameV1)).toBe(ref));

  it("gives start without a frame, adds a ref once and restarts in another view", () => {
    expect(ordinateRef(state, "v1", "b0:e1", [118, 90], undefined)).toBe("b0:e1.start");
    let tool: DrawingTool = { kind: "ordinate", refs: [] };
    tool = pickForOrdinate(tool, "v1", "b0:e5.center");
    tool = pickForOrdinate(tool, "v1", "b0:e1.end");
    tool = pickForOrdinate(tool, "v1", "b0:e1.end");
    expect(tool).toEqual({ kind: "ordinate", view: "v1", refs: ["b0:e5.center", "b0:e1.end"] });
    expect(pickForOrdinate(tool, "v2", "b0:e1.start")).toEqual({ kind: "ordinate", view: "v2", refs: ["b0:e1.start"] });
  });

  it.each([
    ["points along x", ["b0:e5.center", "b0:e1.end", "b0:e4.start"], "x"],
    ["points along y", ["b0:e5.center", "b0:e7"], "y"],
    ["equal sums give x", ["b0:e3.start", "b0:e9.end"], "x"],
    ["an origin that does not resolve gives x", ["zz.start", "b0:e7"], "x"],
  ])("axis from %s", (_, refs, axis) => {
    const [origin, ...others] = refs;
    expect(ordinateOperation(state, { kind: "ordinate", view: "v1", refs })).toEqual({
      op: "add_dimension_set", view: "v1", type: "ordinate", axis, origin, refs: others,
    });
  });

  it("needs a view, an origin and a point", () => {
    expect(ordinateOperation(state, { kind: "ordinate", view: "v1", refs: ["b0:e5.center"] })).toBeNull();
    expect(ordinateOperation(state, { kind: "ordinate", refs: ["a", "b"] })).toBeNull();
  });
});

describe("symbols", () => {
  it("proposes the first unused datum letter, else A", () => {
    const used = (letters: string[]) =>
      bracketState((raw) => (raw.document.annotations = letters.map((text, i) => ({ id: `a${i}`, type: "datum", text }))));
    expect(nextDatumLetter(used(["A", "B", "C"]))).toBe("D");
    expect(nextDatumLetter(used(["A", "C"]))).toBe("B");
    expect(nextDatumLetter(used([..."ABCDEFGHJKLMNPRSTUVWXYZ"]))).toBe("A");
  });

  it("opens forms for datum, gdt and finish and sends a balloon at once", () => {
    const pick = (symbol: "datum" | "gdt" | "finish" | "balloon") => pickForSymbol(state, { kind: "symbol", symbol }, "v1", "b0:e2");
    expect(pick("datum")).toEqual({ kind: "form", form: { kind: "datum", view: "v1", ref: "b0:e2", letter: "B" } });
    expect(pick("gdt")).toEqual({ kind: "form", form: { kind: "gdt", view: "v1", ref: "b0:e2", characteristic: "flatness", tolerance: "0.05", diameter: false, modifier: "", datums: "" } });
    expect(pick("finish")).toEqual({ kind: "form", form: { kind: "finish", view: "v1", ref: "b0:e2", text: "Ra 1.6", process: "removal" } });
    expect(pick("balloon")).toEqual({ kind: "send", op: { op: "add_annotation", annotation: { type: "balloon", view: "v1", refs: ["b0:e2.mid"] } } });
  });

  const gdt = (patch: Partial<SymbolForm & { kind: "gdt" }>): SymbolForm => ({
    kind: "gdt", view: "v1", ref: "b0:e1", characteristic: "flatness", tolerance: "0.05", diameter: false, modifier: "", datums: "", ...patch,
  });
  it.each([
    [{ kind: "datum", view: "v", ref: "r", letter: " ab " } as SymbolForm, true],
    [{ kind: "datum", view: "v", ref: "r", letter: "ABCD" } as SymbolForm, false],
    [{ kind: "datum", view: "v", ref: "r", letter: "A1" } as SymbolForm, false],
    [{ kind: "datum", view: "v", ref: "r", letter: "" } as SymbolForm, false],
    [gdt({}), true], [gdt({ tolerance: "-1" }), false], [gdt({ tolerance: "abc" }), false], [gdt({ tolerance: "0" }), true],
    [gdt({ datums: "A" }), false], [gdt({ characteristic: "parallelism" }), false], [gdt({ characteristic: "parallelism", datums: " | , " }), false],
    [gdt({ characteristic: "parallelism", datums: "a" }), true], [gdt({ characteristic: "position" }), true],
  ])("form %j valid: %s", (form, valid) => expect(symbolFormValid(form)).toBe(valid));

  it("builds the annotation of each form", () => {
    expect(symbolOperation({ kind: "datum", view: "v1", ref: "b0:e2", letter: " b " })).toEqual({
      op: "add_annotation", annotation: { type: "datum", view: "v1", refs: ["b0:e2"], text: "B" },
    });
    expect(symbolOperation({ kind: "finish", view: "v1", ref: "b0:e2", text: " Ra 3.2 ", process: "any" })).toEqual({
      op: "add_annotation", annotation: { type: "surface_finish", view: "v1", refs: ["b0:e2"], text: "Ra 3.2", process: "any" },
    });
    expect(symbolOperation(gdt({ characteristic: "position", tolerance: "0.1", diameter: true, modifier: "M", datums: "a, b|c  d(m)" }))).toEqual({
      op: "add_annotation",
      annotation: { type: "feature_control_frame", view: "v1", refs: ["b0:e1"], characteristic: "position", tolerance: 0.1, diameter: true, modifier: "M", datums: ["A", "B", "C", "D(M)"] },
    });
    expect(symbolOperation({ kind: "gdt", dimension: "d1", characteristic: "flatness", tolerance: "0.05", diameter: false, modifier: "", datums: "" })).toEqual({
      op: "add_annotation", annotation: { type: "feature_control_frame", dimension: "d1", characteristic: "flatness", tolerance: 0.05 },
    });
  });
});

describe("tool commands and hints", () => {
  const sel: DrawingTool = { kind: "select" };
  it.each([
    [sel, "dimension", { kind: "dimension", refs: [] }],
    [{ kind: "dimension", view: "v1", refs: ["x"] } as DrawingTool, "dimension", sel],
    [sel, "note", { kind: "note" }], [{ kind: "note" } as DrawingTool, "note", sel],
    [{ kind: "ordinate", refs: [] } as DrawingTool, "ordinate", sel],
    [{ kind: "ordinate", view: "v1", refs: ["a"] } as DrawingTool, "ordinate", { kind: "ordinate", refs: [] }],
    [{ kind: "symbol", symbol: "datum" } as DrawingTool, "datum", sel],
    [{ kind: "symbol", symbol: "datum" } as DrawingTool, "gdt", { kind: "symbol", symbol: "gdt" }],
  ] as const)("%j toggled by %s gives %j", (tool, wanted, next) => expect(toggleTool(tool, wanted)).toEqual(next));

  it("counts the ordinate points picked so far", () => {
    expect(toolHint({ kind: "ordinate", view: "v1", refs: ["a", "b", "c"] })).toBe("Ordinate — click the points to dimension (2 so far), Enter to finish");
    expect(toolHint({ kind: "dimension", refs: [] })).toBe("Smart Dimension — click an edge, circle or arc");
    expect(toolHint({ kind: "select" })).toBeNull();
  });
});
