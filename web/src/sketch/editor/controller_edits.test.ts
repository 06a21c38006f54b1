import { describe, expect, it } from "vitest";
import type { P2 } from "../geometry";
import type { SketchRecord } from "./services";
import { harness, sample } from "./test_support";

const line = (id: string, start: P2, end: P2, extra: Record<string, unknown> = {}) => ({ id, type: "line", start, end, ...extra });
const echo = async (sketch: SketchRecord) => ({ solved: true, status: "under_constrained", dof: 1, entities: sketch.entities, created: ["n1"] });

function editing() {
  const h = harness(
    {
      entities: [line("l1", [0, 0], [10, 0]), line("l2", [10, 0], [10, 10]), line("ax", [-5, -5], [-5, 5], { construction: true }), { id: "sl1", type: "slot", start: [20, 0], end: [30, 0], width: 2 }],
    },
    { edit: echo, solve: echo },
  );
  return h;
}

describe("modify tools send their records", () => {
  it.each([
    ["extend", [9, 0.2], [{ edit: "extend", entity: "l1", at: [9, 0.2] }], null],
    ["split", [10, 0], [{ edit: "split", entity: "l2", at: [10, 0] }], null],
    ["extend", [50, 50], [], "Click the line or arc near the end to extend"],
    ["split", [50, 50], [], "Click the entity where it should be split"],
    ["fillet", [10, 0.1], [{ edit: "fillet", corner: "l2.start", radius: 2, dimension: true }], null],
    ["chamfer", [0, 0], [{ edit: "chamfer", corner: "l1.start", distance: 1 }], null],
    ["fillet", [5, 0], [], "Click the corner point where two lines or arcs meet"],
    ["project", [50, 50], [], "Click an edge of the model to project it into the sketch"],
  ] as const)("%s at %j", async (tool, at, records, hint) => {
    const h = editing();
    const c = h.controller;
    c.setTool(tool);
    c.pointerDown(sample([at[0], at[1]]));
    await c.pointerUp(sample([at[0], at[1]]));
    await c.idle();
    expect(h.edits).toEqual(records.length ? [records] : []);
    if (hint) expect(c.getState().hint).toEqual({ text: hint, tone: "info" });
    else expect(c.getState().selection).toEqual(["n1"]);
  });

  it("projects the model edge under the press with the construction mode and its success text", async () => {
    const h = editing();
    const c = h.controller;
    c.setTool("project");
    c.setConstructionMode(true);
    c.pointerDown(sample([50, 50], { modelEdge: [1, 2, 3] }));
    await c.idle();
    expect(h.edits).toEqual([[{ edit: "project", edges: [[1, 2, 3]], construction: true }]]);
    expect(c.getState().hint).toEqual({ text: "Edge projected", tone: "info" });
    expect(c.getState().past).toHaveLength(1);
  });
});

describe("selection tools send their records", () => {
  it("mirrors about a selected construction line, else about the Y axis", async () => {
    const h = editing();
    const c = h.controller;
    c.setSelection(["l1", "ax"]);
    await c.selectionEdit("mirror");
    c.setSelection(["l1", "l2"]);
    await c.selectionEdit("mirror");
    c.setSelection(["ax"]);
    await c.selectionEdit("mirror");
    expect(h.edits).toEqual([[{ edit: "mirror", entities: ["l1"], axis: "ax" }], [{ edit: "mirror", entities: ["l1", "l2"], axis: "y_axis" }]]);
  });

  it("patterns, moves, rotates and scales about the mean key point with the kept values", async () => {
    const h = editing();
    const c = h.controller;
    c.setSelection(["l1", "l2", "sl1"]);
    c.setSelectionValues({ direction: 90, copy: true });
    for (const kind of ["explode", "linear_pattern", "circular_pattern", "move", "rotate", "scale"] as const) {
      await c.selectionEdit(kind);
      c.setSelection(["l1", "l2", "sl1"]);
    }
    const [explode, linear, circular, move, rotate, scale] = h.edits.map((e) => e[0]!);
    expect(explode).toEqual({ edit: "explode", entity: "sl1" });
    expect(linear).toMatchObject({ edit: "linear_pattern", entities: ["l1", "l2", "sl1"], count: 3, spacing: 10 });
    expect((linear!.direction as number[])[0]).toBeCloseTo(0, 12);
    expect((linear!.direction as number[])[1]).toBe(1);
    expect(circular).toEqual({ edit: "circular_pattern", entities: ["l1", "l2", "sl1"], center: [0, 0], count: 6 });
    expect(move).toEqual({ edit: "move", entities: ["l1", "l2", "sl1"], by: [10, 0], copy: true });
    expect(rotate).toEqual({ edit: "rotate", entities: ["l1", "l2", "sl1"], center: [13.333333333333334, 1.6666666666666667], angle: 90, copy: true });
    expect(scale).toMatchObject({ edit: "scale", factor: 2 });
  });
});

describe("controller state rules", () => {
  it("selects with the select tool: a hit replaces, Shift toggles, a selected hit stays, empty space clears", async () => {
    const { controller: c } = harness({ entities: [line("l1", [0, 0], [10, 0]), line("l2", [0, 5], [10, 5])] });
    const press = async (at: P2, shift = false) => {
      c.pointerDown(sample(at, { shift }));
      await c.pointerUp(sample(at, { shift }));
    };
    c.setTool("select");
    await press([5, 0]);
    expect(c.getState().selection).toEqual(["l1"]);
    await press([5, 5], true);
    expect(c.getState().selection).toEqual(["l1", "l2"]);
    await press([10, 0.2]);
    expect(c.getState().selection).toEqual(["l1.end"]);
    await press([10, 0.2], true);
    expect(c.getState().selection).toEqual([]);
    c.setSelection(["l1", "l2"]);
    await press([4, 0]);
    expect(c.getState().selection).toEqual(["l1", "l2"]);
    await press([50, 50], true);
    expect(c.getState().selection).toEqual(["l1", "l2"]);
    await press([50, 50]);
    expect(c.getState().selection).toEqual([]);
  });

  it("accepts only finite option values not below their minimum and caps rho", () => {
    const { controller: c } = harness();
    expect([c.setOption("filletRadius", -1), c.setOption("filletRadius", Number.NaN), c.setOption("conicRho", 0.01)]).toEqual([false, false, false]);
    expect([c.setOption("filletRadius", 0), c.setOption("conicRho", 0.99), c.setOption("height", 7)]).toEqual([true, true, true]);
    expect(c.getState().opts).toMatchObject({ filletRadius: 0, conicRho: 0.95, text: { height: 7 } });
  });

  it("escapes the inline editor first, then the selection, then the tool's clicks, then to select", async () => {
    const h = harness({ entities: [line("l1", [0, 0], [10, 0])], dimensions: [{ id: "d1", type: "length", refs: ["l1"], value: 10 }] });
    const c = h.controller;
    await c.resolve();
    c.openDimensionEditor("d1");
    c.setSelection(["l1"]);
    await c.escape();
    expect([c.getState().editingDim, c.getState().selection]).toEqual([null, ["l1"]]);
    await c.escape();
    expect(c.getState().selection).toEqual([]);
    c.setTool("line");
    c.pointerDown(sample([30, 30]));
    await c.pointerUp(sample([30, 30]));
    await c.escape();
    expect(c.getState().tool).toEqual({ tool: "line", clicks: [], picks: [] });
    await c.escape();
    expect(c.getState().tool.tool).toBe("select");
  });

  it("keeps the selection only when switching to select or offset", () => {
    const { controller: c } = harness({ entities: [line("l1", [0, 0], [10, 0])] });
    c.setSelection(["l1"]);
    c.setTool("select");
    expect(c.getState().selection).toEqual(["l1"]);
    c.setTool("circle");
    expect(c.getState().selection).toEqual([]);
  });

  it("keeps the last 100 states for undo", async () => {
    const { controller: c } = harness({ entities: [line("l1", [0, 0], [10, 0])] }, { solve: echo });
    await c.resolve();
    c.setSelection(["l1"]);
    for (let i = 0; i < 103; i++) await c.toggleConstruction();
    expect(c.getState().past).toHaveLength(100);
    expect(c.getState().content.entities[0]!.construction).toBe(true);
  });
});
