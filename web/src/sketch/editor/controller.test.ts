import { describe, expect, it } from "vitest";
import { statusText, kMadeDriven, kNothingDrawn, kEditNeedsDesktop } from "./controller";
import { splineEndHandle } from "../geometry";
import type { SketchRecord } from "./services";
import { click, clicks, harness, sample } from "./test_support";

const line = (id: string, start: [number, number], end: [number, number], extra: Record<string, unknown> = {}) => ({ id, type: "line", start, end, ...extra });

async function drawnRectangle() {
  const h = harness();
  const c = h.controller;
  c.setTool("rect");
  await clicks(c, [[0, 0], [40, 30]]);
  return h;
}

describe("a drawn, dimensioned rectangle", () => {
  it("solves fully constrained in the page solver", async () => {
    const h = await drawnRectangle();
    const c = h.controller;
    expect(c.getState().content.entities.map((e) => e.id)).toEqual(["l1", "l2", "l3", "l4"]);
    expect(c.getState().content.constraints.at(-1)).toEqual({ id: "k7", type: "coincident", refs: ["origin", "l1.start"] });
    expect(statusText(c.getState()).text).toBe("Under defined · 2 DOF");
    expect(c.getState().regions).toBe(1);

    c.setTool("dimension");
    await clicks(c, [[20, 0], [20, -8]]);
    expect(c.getState().content.dimensions).toEqual([{ id: "d1", type: "length", refs: ["l1"], value: 40, label: [20, -8] }]);
    expect(c.getState().editingDim).toBe("d1");
    await clicks(c, [[40, 15], [48, 15]]);
    expect(c.getState().report).toMatchObject({ solved: true, status: "fully_constrained", dof: 0 });
    expect(statusText(c.getState())).toEqual({ text: "Fully defined", tone: "defined" });

    expect(c.getState().editingDim).toBe("d2");
    expect(await c.applyDimensionText("d2", " ")).toBe("Enter a value or expression");
    expect(await c.applyDimensionText("d2", "35")).toBeNull();
    const l2 = c.getState().content.entities[1] as unknown as { start: number[]; end: number[] };
    expect(l2.end[1]! - l2.start[1]!).toBeCloseTo(35, 6);
    expect(c.getState().content.dimensions[1]!.value).toBe(35);
    expect(c.getState().editingDim).toBeNull();
    expect(await c.applyDimensionText("d1", "2*width")).toBe('dimension \'d1\': Unknown parameter "width"');
    expect(c.getState().content.dimensions[0]!.value).toBe(40);
  });

  it("makes a dimension of a fully defined side driven, and keeps it driven when made driving", async () => {
    const h = await drawnRectangle();
    const c = h.controller;
    c.setTool("dimension");
    await clicks(c, [[20, 0], [20, -8], [40, 15], [48, 15], [20, 30], [20, 38]]);
    const d3 = c.getState().content.dimensions[2]!;
    expect(d3).toMatchObject({ id: "d3", refs: ["l3"], reference: true });
    expect(c.getState().hint).toEqual({ text: kMadeDriven, tone: "info" });
    expect(c.getState().editingDim).toBeNull();
    expect(await c.setDriven("d3", false)).toBe(true);
    expect(c.getState().content.dimensions[2]!.reference).toBe(true);
    expect(c.getState().hint?.text).toBe(kMadeDriven);
  });

  it("refuses an explicit relation that over-defines, with its reason, and leaves the sketch as it was", async () => {
    const cases = [
      { constraints: [{ id: "k1", type: "horizontal", refs: ["l1"] }], dimensions: [], hint: "Not added: horizontal (k2) already defined by other constraints" },
      { constraints: [], dimensions: [{ id: "d1", type: "vertical_distance", refs: ["l1.start", "l1.end"], value: 10 }], hint: "Not added: horizontal (k1) conflicts with existing constraints" },
    ];
    for (const t of cases) {
      const { controller: c } = harness({ id: "s1", entities: [line("l1", [0, 0], [3, 10])], constraints: t.constraints, dimensions: t.dimensions });
      await c.resolve();
      const before = c.getState().content;
      expect(await c.addRelation("horizontal", ["l1"])).toBe(false);
      expect(c.getState().hint).toEqual({ text: t.hint, tone: "warn" });
      expect(c.getState().content).toBe(before);
      expect(c.getState().past).toHaveLength(0);
    }
  });

  it("adds an offered relation with its success hint and clears the selection", async () => {
    const h = harness({ entities: [line("l1", [0, 0], [10, 1])] });
    const c = h.controller;
    await c.resolve();
    c.setSelection(["l1"]);
    expect(c.relationsOffered().map((r) => r.type)).toEqual(["horizontal", "vertical", "fix"]);
    expect(await c.addRelation("horizontal", ["l1"])).toBe(true);
    expect(c.getState().hint).toEqual({ text: "Horizontal added", tone: "info" });
    expect(c.getState().selection).toEqual([]);
    const l1 = c.getState().content.entities[0] as unknown as { start: number[]; end: number[] };
    expect(l1.end[1]! - l1.start[1]!).toBeCloseTo(0, 6);
  });
});

describe("drawing with the line tool", () => {
  it("closes a chain of lines on its start and starts a fresh tool", async () => {
    const { controller: c } = harness();
    await clicks(c, [[0, 5], [20, 5], [20, 25], [0, 5]]);
    const s = c.getState();
    expect(s.content.entities.map((e) => e.id)).toEqual(["l1", "l2", "l3"]);
    expect(s.content.constraints).toEqual(
      expect.arrayContaining([
        { id: expect.any(String), type: "coincident", refs: ["l1.end", "l2.start"] },
        { id: expect.any(String), type: "coincident", refs: ["l1.start", "l3.end"] },
        { id: expect.any(String), type: "horizontal", refs: ["l1"] },
        { id: expect.any(String), type: "vertical", refs: ["l2"] },
      ]),
    );
    expect(s.tool).toEqual({ tool: "line", clicks: [], picks: [] });
    expect(s.regions).toBe(1);
  });

  it("draws a circle in one press-drag-release gesture", async () => {
    const { controller: c } = harness();
    c.setTool("circle");
    c.pointerDown(sample([10, 10]));
    c.pointerMove(sample([13, 14]));
    await c.pointerUp(sample([13, 14]));
    await c.idle();
    expect(c.getState().content.entities).toEqual([{ id: "c1", type: "circle", center: [10, 10], radius: 5 }]);
  });
});

describe("undo, redo and dragging", () => {
  it("undoes a drag in one step and redoes it", async () => {
    const h = harness({ entities: [line("l1", [0, 0], [10, 0])] });
    const c = h.controller;
    await c.resolve();
    c.setTool("select");
    c.pointerDown(sample([10, 0]));
    c.pointerMove(sample([10, 3]));
    c.pointerMove(sample([10, 6]));
    await c.pointerUp(sample([10, 6]));
    await c.idle();
    expect(c.getState().dragging).toBe(false);
    const dragged = c.getState().content.entities[0]!.end as number[];
    expect(dragged[0]).toBeCloseTo(10, 3);
    expect(dragged[1]).toBeCloseTo(6, 3);
    expect(c.getState().past).toHaveLength(1);
    await c.undo();
    expect(c.getState().content.entities[0]!.end).toEqual([10, 0]);
    await c.redo();
    expect((c.getState().content.entities[0]!.end as number[])[1]).toBeCloseTo(6, 3);
  });

  it("restores the content before the drag when the pointer is lost", async () => {
    const h = harness({ entities: [line("l1", [0, 0], [10, 0])] });
    const c = h.controller;
    await c.resolve();
    c.pointerDown(sample([10, 0]));
    c.pointerMove(sample([10, 4]));
    await new Promise((r) => setTimeout(r, 5));
    await c.cancelPointer();
    expect(c.getState().dragging).toBe(false);
    expect(c.getState().content.entities[0]!.end).toEqual([10, 0]);
    expect(c.getState().past).toHaveLength(0);
  });

  it("keeps at most one drag solve in flight and only the newest waiting", async () => {
    const pending: Array<() => void> = [];
    let dragSolves = 0;
    const slow = harness({ entities: [line("l1", [0, 0], [10, 0])] }, {
      solve: (sketch, dragged) =>
        new Promise((resolve) => {
          if (dragged) dragSolves++;
          const answer = { solved: true, status: "under_constrained", dof: 4, entities: [{ ...sketch.entities[0], end: dragged ? dragged.point : [10, 0] }] };
          if (dragged) pending.push(() => resolve(answer));
          else resolve(answer);
        }),
    }).controller;
    await slow.resolve();
    slow.pointerDown(sample([10, 0]));
    for (const v of [2, 3, 4, 5]) slow.pointerMove(sample([10, v]));
    expect(dragSolves).toBe(1);
    pending.shift()!();
    await new Promise((r) => setTimeout(r, 0));
    expect(dragSolves).toBe(2);
    pending.shift()!();
    await new Promise((r) => setTimeout(r, 0));
    expect(slow.getState().content.entities[0]!.end).toEqual([10, 5]);
  });
});

describe("deleting, construction and escape", () => {
  it("deletes a line with the relations and dimensions on its points", async () => {
    const h = harness({
      entities: [line("l1", [0, 0], [10, 0]), line("l2", [10, 0], [10, 10])],
      constraints: [{ id: "k1", type: "coincident", refs: ["l1.end", "l2.start"] }, { id: "k2", type: "vertical", refs: ["l2"] }],
      dimensions: [{ id: "d1", type: "distance", refs: ["l1.start", "l2.end"], value: 14.142 }],
    });
    const c = h.controller;
    await c.resolve();
    c.setSelection(["l1"]);
    expect(await c.deleteSelection()).toBe(true);
    const s = c.getState().content;
    expect(s.entities.map((e) => e.id)).toEqual(["l2"]);
    expect(s.constraints.map((k) => k.id)).toEqual(["k2"]);
    expect(s.dimensions).toEqual([]);
  });

  it("flips construction on the selection, and back when all already are", async () => {
    const { controller: c } = harness({ entities: [line("l1", [0, 0], [10, 0]), line("l2", [0, 5], [10, 5], { construction: true })] });
    await c.resolve();
    c.setSelection(["l1", "l2"]);
    await c.toggleConstruction();
    expect(c.getState().content.entities.map((e) => e.construction)).toEqual([true, true]);
    await c.toggleConstruction();
    expect(c.getState().content.entities.map((e) => e.construction)).toEqual([undefined, undefined]);
    c.setSelection([]);
    await c.toggleConstruction();
    expect(c.getState().construction).toBe(true);
  });

  it("finishes a two-click spline on Escape instead of discarding it", async () => {
    const { controller: c } = harness();
    c.setTool("spline");
    await clicks(c, [[0, 3], [10, 5]]);
    await c.escape();
    await c.idle();
    expect(c.getState().content.entities).toEqual([{ id: "s1", type: "spline", points: [[0, 3], [10, 5]] }]);
    await c.escape();
    expect(c.getState().tool.tool).toBe("select");
  });

  it("adds the spline's tangent handle before a tangent relation with a line", async () => {
    const echo = async (sketch: SketchRecord) => ({ solved: true, status: "under_constrained", dof: 3, entities: sketch.entities });
    const { controller: c } = harness(
      {
        entities: [{ id: "s1", type: "spline", points: [[0, 0], [10, 5], [20, 0]] }, line("l1", [20, 0], [30, 0])],
        constraints: [{ id: "k1", type: "coincident", refs: ["s1.end", "l1.start"] }],
      },
      { solve: echo },
    );
    await c.resolve();
    const ok = await c.addRelation("tangent", ["s1", "l1"]);
    expect(c.getState().hint).toEqual({ text: "Tangent added", tone: "info" });
    expect(ok).toBe(true);
    const s = c.getState();
    expect(s.content.entities[0]!.endTangent).toEqual(splineEndHandle({ points: [[0, 0], [10, 5], [20, 0]] }, "end"));
    expect(s.content.entities[0]!.startTangent).toBeUndefined();
    expect(s.content.constraints.at(-1)).toMatchObject({ type: "tangent", refs: ["s1", "l1"] });
    expect(s.past).toHaveLength(2);
  });
});

describe("modify tools", () => {
  it("need the desktop app without the shell's edit command and keep the tool", async () => {
    const { controller: c } = harness();
    c.setTool("circle");
    c.setTool("trim");
    expect(c.getState().tool.tool).toBe("circle");
    expect(c.getState().hint).toEqual({ text: kEditNeedsDesktop, tone: "warn" });
  });

  it("send one trim record per entity crossed and take the answer like a commit", async () => {
    const h = harness(
      { entities: [line("l1", [0, 0], [10, 0]), line("l2", [0, 5], [10, 5]), line("l3", [5, -5], [5, 10])] },
      {
        edit: async (sketch) => ({
          solved: true,
          status: "under_constrained",
          dof: 4,
          entities: sketch.entities.slice(2),
          constraints: [{ type: "horizontal", refs: ["l3"] }],
          created: [],
          notes: ["2 pieces removed"],
        }),
      },
    );
    const c = h.controller;
    await c.resolve();
    c.setTool("trim");
    c.pointerDown(sample([20, 20]));
    await c.pointerUp(sample([20, 20]));
    expect(c.getState().hint).toEqual({ text: "Click an entity, or drag across entities, to trim", tone: "info" });
    expect(h.edits).toEqual([]);
    c.pointerDown(sample([2, 0]));
    c.pointerMove(sample([2, 8]));
    await c.pointerUp(sample([2, 8]));
    await c.idle();
    expect(h.edits).toEqual([[{ edit: "trim", entity: "l1", at: [2, 0] }, { edit: "trim", entity: "l2", at: [2, 5] }]]);
    expect(c.getState().content.entities.map((e) => e.id)).toEqual(["l3"]);
    expect(c.getState().content.constraints).toEqual([{ id: "k1", type: "horizontal", refs: ["l3"] }]);
    expect(c.getState().hint).toEqual({ text: "2 pieces removed", tone: "info" });
    expect(c.getState().past).toHaveLength(1);
  });

  it("picks a connected chain for offset, then offsets to the clicked side", async () => {
    const h = harness(
      { entities: [line("l1", [0, 0], [10, 0]), line("l2", [10, 0], [10, 10]), line("l3", [30, 0], [40, 0])] },
      { edit: async () => { throw { code: "invalid", message: "offset failed" }; } },
    );
    const c = h.controller;
    c.setTool("offset");
    c.pointerDown(sample([5, 0]));
    expect(c.getState().selection).toEqual(["l1", "l2"]);
    c.pointerDown(sample([5, -3]));
    await c.idle();
    expect(h.edits).toEqual([[{ edit: "offset", entities: ["l1", "l2"], distance: 2, side: [5, -3] }]]);
    expect(c.getState().hint).toEqual({ text: "offset failed", tone: "error" });
    expect(c.getState().content.entities).toHaveLength(3);
  });
});

describe("committing the session", () => {
  it("sends nothing for an empty sketch and says so", async () => {
    const h = harness();
    expect(await h.controller.commit()).toBeNull();
    expect(h.applied).toEqual([]);
    expect(h.controller.getState().notice).toBe(kNothingDrawn);
  });

  it("adds a new sketch with rounded coordinates, and updates an edited one with null for empty lists", async () => {
    const fresh = harness();
    fresh.controller.setTool("circle");
    fresh.controller.setGridSnap(false);
    await clicks(fresh.controller, [[-0.0000001, 1.23456789], [3.23456789, 1.23456789]]);
    await fresh.controller.commit("f2");
    expect(fresh.applied).toEqual([
      [{ op: "add_feature", feature: { type: "sketch", plane: { base: "XY" }, entities: [{ id: "c1", type: "circle", center: [0, 1.234568], radius: 3.234568 }] }, after: "f2" }],
    ]);
    const edited = harness({ id: "s4", plane: { base: "XZ" }, entities: [line("l1", [0, 0], [1, 0])] });
    await edited.controller.commit();
    expect(edited.applied[0]).toEqual([
      { op: "update_feature", id: "s4", patch: { plane: { base: "XY" }, profiles: null, entities: [line("l1", [0, 0], [1, 0])], constraints: null, dimensions: null } },
    ]);
  });

  it("keeps the session with the error when the part refuses the sketch", async () => {
    const h = harness({ entities: [line("l1", [0, 0], [1, 0])] }, { apply: async () => { throw { code: "invalid", message: "" }; } });
    expect(await h.controller.commit()).toBeNull();
    expect(h.controller.getState().commitError).toBe("The sketch was rejected");
  });
});
