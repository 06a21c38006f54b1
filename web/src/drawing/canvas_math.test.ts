import { describe, expect, it } from "vitest";
import { bracketState } from "./fixture";
import {
  cursorFor, fitCamera, itemDistance, itemPath, keyOutcome, moveGesture, movedItems, pathNumber, pickAt, pickedRefItems,
  pickItems, pressGesture, releaseReport, samePick, screenToSheet, strokeWidth, wheelCamera, type Camera, type Gesture,
} from "./canvas_math";
import type { RenderedSheet, SheetItem } from "./state";
import type { DrawingTool } from "./tools";

const state = bracketState();
const s1 = state.sheets[0]!;
const sheet = (items: SheetItem[], views: RenderedSheet["views"] = []): RenderedSheet => ({ id: "s", index: 0, width: 100, height: 100, items, views, dimensions: [] });
const frame = (id: string, min: [number, number], max: [number, number]) => ({ id, min, max, position: [0, 0] as [number, number], anchor: [0, 0] as [number, number], scale: 1 });

describe("camera", () => {
  it("fits the sheet with a margin, centred, never below the smallest zoom", () => {
    expect(fitCamera(856, 656, 400, 300)).toEqual({ z: 2, x: 28, y: 628 });
    expect(fitCamera(60, 60, 10000, 10000).z).toBe(0.05);
  });

  it("maps screen to sheet with y up", () => {
    expect(screenToSheet({ z: 2, x: 28, y: 628 }, 28, 628)).toEqual([0, 0]);
    expect(screenToSheet({ z: 2, x: 28, y: 628 }, 48, 608)).toEqual([10, 10]);
  });

  it("pans on a pixel swipe and zooms about the pointer otherwise, within 0.05 … 80", () => {
    const c: Camera = { z: 2, x: 28, y: 628 };
    expect(wheelCamera(c, { dx: 30, dy: 10, ctrl: false, pixels: true, sx: 0, sy: 0 })).toEqual({ z: 2, x: -2, y: 618 });
    const zoomed = wheelCamera(c, { dx: 0, dy: -100, ctrl: false, pixels: true, sx: 300, sy: 200 });
    expect(zoomed.z).toBeCloseTo(2 * Math.exp(0.15));
    const before = screenToSheet(c, 300, 200);
    const after = screenToSheet(zoomed, 300, 200);
    expect(after[0]).toBeCloseTo(before[0]);
    expect(after[1]).toBeCloseTo(before[1]);
    expect(wheelCamera(c, { dx: 30, dy: 10, ctrl: true, pixels: true, sx: 0, sy: 0 }).z).toBeCloseTo(2 * Math.exp(-0.1));
    expect(wheelCamera({ z: 79, x: 0, y: 0 }, { dx: 0, dy: -5000, ctrl: true, pixels: false, sx: 0, sy: 0 }).z).toBe(80);
    expect(wheelCamera({ z: 0.06, x: 0, y: 0 }, { dx: 0, dy: 5000, ctrl: true, pixels: false, sx: 0, sy: 0 }).z).toBe(0.05);
  });
});

describe("path data", () => {
  it.each([
    [{ k: "line", a: [1.23456, -0.0001], b: [2, 3] }, "M1.235 0L2 3"],
    [{ k: "polyline", pts: [[0, 0], [1, 0], [1, 1]], closed: true }, "M0 0L1 0L1 1Z"],
    [{ k: "polyline", pts: [[0, 0], [1, 0]] }, "M0 0L1 0"],
    [{ k: "fill", pts: [[0, 0], [1, 0], [0, 1]] }, "M0 0L1 0L0 1Z"],
    [{ k: "arc", c: [0, 0], r: 2, start: 0, sweep: 90 }, "M2 0A2 2 0 0 1 0 2"],
    [{ k: "arc", c: [0, 0], r: 1, start: 90, sweep: 270 }, "M0 1A1 1 0 1 1 1 0"],
  ])("%j is drawn as %s", (shape, d) => expect(itemPath({ ...(shape as SheetItem), layer: "visible" })).toBe(d));

  it("writes non-finite numbers as 0 and keeps thin lines visible", () => {
    expect([pathNumber(NaN), pathNumber(Infinity), pathNumber(-0.0004)]).toEqual(["0", "0", "0"]);
    expect(strokeWidth("visible", 10)).toBe(0.5);
    expect(strokeWidth("hatch", 2)).toBe(0.3);
  });
});

describe("distances", () => {
  const at = (shape: object, p: [number, number]) => itemDistance({ ...(shape as SheetItem), layer: "visible" }, p);
  it.each([
    ["beside a segment", { k: "line", a: [0, 0], b: [10, 0] }, [5, 3], 3],
    ["beyond a segment's end", { k: "line", a: [0, 0], b: [10, 0] }, [13, 4], 5],
    ["to a zero-length segment", { k: "line", a: [1, 1], b: [1, 1] }, [4, 5], 5],
    ["to the closing side of a closed polyline", { k: "polyline", pts: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true }, [-2, 5], 2],
    ["an open polyline has no closing side", { k: "polyline", pts: [[0, 0], [10, 0], [10, 10], [0, 10]] }, [-2, 5], Math.hypot(2, 5)],
    ["a fill closes itself", { k: "fill", pts: [[0, 0], [10, 0], [10, 10], [0, 10]] }, [-2, 5], 2],
    ["inside a circle", { k: "circle", c: [0, 0], r: 5 }, [1, 0], 4],
    ["on an arc's sweep", { k: "arc", c: [0, 0], r: 5, start: 0, sweep: 90 }, [0, 7], 2],
    ["just beyond an arc's sweep, to its nearer end", { k: "arc", c: [0, 0], r: 5, start: 0, sweep: 90 }, [-1, 5], Math.hypot(1, 0)],
    ["an arc across 0°", { k: "arc", c: [0, 0], r: 5, start: 330, sweep: 60 }, [6, 0], 1],
    ["inside a text box", { k: "text", text: "ABCD", p: [0, 0], h: 0.718, anchor: "start" }, [1, 0.5], 0],
    ["below a text box", { k: "text", text: "ABCD", p: [0, 0], h: 0.718, anchor: "start" }, [1, -1.2872], 1],
    ["left of a centred text", { k: "text", text: "ABCD", p: [0, 0], h: 0.718, anchor: "middle" }, [-2.12, 0], 1],
    ["left of an end-anchored text", { k: "text", text: "AB", p: [0, 0], h: 0.718, anchor: "end" }, [-2.12, 0], 1],
    ["along a rotated text", { k: "text", text: "ABCD", p: [0, 0], h: 0.718, rot: 90, anchor: "start" }, [0, 2], 0],
  ])("%s", (_, shape, p, d) => expect(at(shape, p as [number, number])).toBeCloseTo(d, 6));
});

describe("picking", () => {
  it("prefers a dimension in reach over a nearer edge and the first of equal edges", () => {
    const items: SheetItem[] = [
      { k: "line", a: [0, 0], b: [10, 0], layer: "visible", view: "v", ref: "e1" },
      { k: "line", a: [0, 2], b: [10, 2], layer: "visible", view: "v", ref: "e2" },
      { k: "line", a: [0, 5], b: [10, 5], layer: "dim", view: "v", dim: "d1" },
    ];
    expect(pickAt(sheet(items), [5, 1], 1)).toEqual({ kind: "dimension", id: "d1", view: "v" });
    expect(pickAt(sheet(items.slice(0, 2)), [5, 1], 1)).toEqual({ kind: "edge", ref: "e1", view: "v" });
    expect(pickAt(sheet(items), [5, 1], 100)).toBeNull();
  });

  it("falls back to view frames grown by the tolerance, the later one winning", () => {
    const views = [frame("a", [0, 0], [50, 50]), frame("b", [40, 40], [90, 90])];
    expect(pickAt(sheet([], views), [45, 45], 1)).toEqual({ kind: "view", id: "b" });
    expect(pickAt(sheet([], views), [-5, 10], 1)).toEqual({ kind: "view", id: "a" });
    expect(pickAt(sheet([], views), [-7, 10], 1)).toBeNull();
  });

  it("ignores items that name nothing to pick and picks the fixture's note", () => {
    expect(pickAt(s1, [370, 21], 1)).toBeNull();
    expect(pickAt(s1, [25, 21], 1)).toEqual({ kind: "annotation", id: "n1" });
  });

  it("compares picks by kind and id, edges by ref and view", () => {
    expect(samePick({ kind: "edge", ref: "e", view: "v" }, { kind: "edge", ref: "e", view: "w" })).toBe(false);
    expect(samePick({ kind: "dimension", id: "d", view: "v" }, { kind: "dimension", id: "d" })).toBe(true);
    expect(samePick({ kind: "view", id: "d" }, { kind: "dimension", id: "d" })).toBe(false);
    expect(samePick(null, undefined)).toBe(true);
  });

  it("highlights the items of a pick and the tools' picked references", () => {
    const refs = (list: SheetItem[]) => list.map((i) => `${i.ref ?? ""}|${i.dim ?? ""}|${i.ann ?? ""}`);
    expect(refs(pickItems(s1.items, { kind: "dimension", id: "d1" }))).toEqual(["b0:e1|d1|", "|d1|", "|d1|"]);
    expect(refs(pickItems(s1.items, { kind: "edge", ref: "b0:e1", view: "v1" }))).toEqual(["b0:e1||"]);
    expect(pickItems(s1.items, { kind: "view", id: "v1" })).toEqual([]);
    expect(movedItems(s1.items, { kind: "view", id: "v2" })).toHaveLength(1);
    expect(movedItems(s1.items, { kind: "view", id: "v1" })).toHaveLength(11);
    expect(refs(pickedRefItems(s1.items, { kind: "ordinate", view: "v1", refs: ["b0:e1.start", "b0:e5.center"] }))).toEqual(["b0:e1||", "b0:e5||"]);
    expect(pickedRefItems(s1.items, { kind: "note" })).toEqual([]);
  });
});

describe("gestures", () => {
  const cam: Camera = { z: 1, x: 0, y: 300 };
  const select: DrawingTool = { kind: "select" };
  const run = (tool: DrawingTool, button: number, press: [number, number], moves: Array<[number, number]>, pick = pickAt(s1, screenToSheet(cam, ...press), cam.z)) => {
    let g: Gesture | null = pressGesture(button, press, cam, tool, pick);
    if (!g) return { report: null, camera: cam };
    let camera = cam;
    for (const m of moves) ({ gesture: g, camera } = moveGesture(g, m, camera));
    const end = moves.at(-1) ?? press;
    const point = screenToSheet(cam, ...end);
    return { report: releaseReport(g, { state, sheet: s1, tool, pick: pickAt(s1, point, cam.z), point }), camera, gesture: g };
  };

  it("moves a note without a position from (20, 20) by the drag, rounded to 0.01", () => {
    // The note's text sits at (20..37, 20); the screen y of sheet y 21 is 279.
    expect(run(select, 0, [25, 279], [[30.004, 282.003]]).report).toEqual({ kind: "moveAnnotation", id: "n1", point: [25, 17] });
  });

  it("moves a view by its frame position, an edge drag moving its view", () => {
    expect(run(select, 0, [80, 200], [[90, 205]]).report).toEqual({ kind: "moveView", id: "v1", position: [110, 95] });
  });

  it("moves a dimension and an attached annotation to the last point in view coordinates", () => {
    expect(run(select, 0, [100, 216], [[100, 230]]).report).toEqual({ kind: "moveDimension", id: "d1", point: [0, -30] });
    expect(run(select, 0, [70, 199], [[60, 199]]).report).toEqual({ kind: "moveAnnotation", id: "a1", point: [-40, 1] });
  });

  it("treats a short movement as a click and reports by tool", () => {
    const paper: [number, number] = [300, 100];
    expect(run(select, 0, paper, [[301, 101]]).report).toEqual({ kind: "select", pick: null });
    expect(run({ kind: "note" }, 0, [300.123, 100], []).report).toEqual({ kind: "placeNote", point: [300.12, 200] });
    expect(run({ kind: "dimension", refs: [] }, 0, paper, []).report).toBeNull();
    expect(run({ kind: "symbol", symbol: "datum" }, 0, [100, 190], []).report).toEqual({ kind: "pickEdge", view: "v1", ref: "b0:e2", point: [100, 110] });
    expect(run(select, 1, [100, 190], []).report).toEqual({ kind: "select", pick: { kind: "edge", ref: "b0:e2", view: "v1" } });
  });

  it("pans after 3 px with the middle button or on paper, reporting nothing; the right button does nothing", () => {
    const pan = run(select, 1, [300, 100], [[302, 100], [310, 120]]);
    expect(pan.report).toBeNull();
    expect(pan.camera).toEqual({ z: 1, x: 10, y: 320 });
    expect(cursorFor(pan.gesture!, select, null)).toBe("grabbing");
    expect(run({ kind: "note" }, 0, [300, 100], [[300, 104]]).report).toBeNull();
    expect(pressGesture(2, [0, 0], cam, select, null)).toBeNull();
  });

  it("a drag under 4 px is still a click", () => {
    expect(run(select, 0, [80, 200], [[82, 202]]).report).toEqual({ kind: "select", pick: { kind: "edge", ref: "b0:e3", view: "v1" } });
  });
});

describe("keys", () => {
  const key = (k: string, patch = {}) => ({ key: k, meta: false, ctrl: false, alt: false, editing: false, ...patch });
  const sel = { kind: "view" as const, id: "v1" };
  it.each([
    [key("f"), { kind: "select" }, null, { kind: "fit" }],
    [key("F"), { kind: "note" }, null, { kind: "fit" }],
    [key("Delete"), { kind: "select" }, sel, { kind: "report", report: { kind: "delete", selection: sel }, preventDefault: true }],
    [key("Backspace"), { kind: "select" }, { kind: "edge", ref: "e", view: "v" }, null],
    [key("Escape"), { kind: "select" }, sel, { kind: "report", report: { kind: "select", pick: null }, preventDefault: false }],
    [key("Escape"), { kind: "note" }, null, { kind: "report", report: { kind: "cancelTool" }, preventDefault: false }],
    [key("Enter"), { kind: "ordinate", refs: [] }, null, { kind: "report", report: { kind: "commitTool" }, preventDefault: false }],
    [key("Enter"), { kind: "note" }, null, null],
    [key("f", { editing: true }), { kind: "select" }, null, null],
    [key("Delete", { ctrl: true }), { kind: "select" }, sel, null],
  ] as const)("%j with %j", (e, tool, selection, outcome) => expect(keyOutcome(e, tool as DrawingTool, selection as never)).toEqual(outcome));
});
