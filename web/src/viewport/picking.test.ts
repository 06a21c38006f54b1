import { describe, expect, it, vi } from "vitest";
import type { EntityRef } from "../store/ui_store";
import { boxWithEdges } from "./test_meshes";
import { ViewerEngine, type RendererLike } from "./viewer_engine";
import type { Vec3 } from "./scene_math";

function engine() {
  const frames: Array<() => void> = [];
  const renderer: RendererLike = {
    domElement: { style: {} },
    autoClear: true,
    setPixelRatio() {},
    setSize() {},
    clear() {},
    render() {},
    dispose() {},
  };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, {}, {
    createRenderer: () => renderer,
    requestFrame: (fn) => frames.push(() => fn(0)),
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  // A 20 mm box seen from above, framed.
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setView("top", { fit: true, animate: false });
  const runFrames = () => frames.splice(0).forEach((f) => f());
  const at = (p: Vec3) => e.projectToScreen(p);
  return { e, runFrames, at };
}

const face = (id: number): EntityRef => ({ bodyId: "m/b", kind: "face", id });
const edge = (id: number): EntityRef => ({ bodyId: "m/b", kind: "edge", id });
const vertex = (id: number): EntityRef => ({ bodyId: "m/b", kind: "vertex", id });
const kTop = face(6);
const kTopRightEdge = edge(111); // x = 10, z = 10
const kCorner = vertex(217); // (10, 10, 10)

describe("single pick", () => {
  it.each([
    ["a face at the centre", "any", "shaded-edges", "centre", kTop],
    ["a vertex at the corner", "any", "shaded-edges", "corner", kCorner],
    ["an edge at its middle", "any", "shaded-edges", "edge", kTopRightEdge],
    ["no edge or vertex in shaded mode", "any", "shaded", "corner", kTop],
    ["only vertices under the vertex filter", "vertex", "shaded-edges", "centre", null],
    ["the vertex under the vertex filter in shaded mode", "vertex", "shaded", "corner", kCorner],
    ["never a face under the edge filter", "edge", "shaded-edges", "centre", null],
    ["no face in wireframe", "any", "wireframe", "centre", null],
    ["nothing under the face filter in wireframe", "face", "wireframe", "edge", null],
    ["an edge under the face filter is its face", "face", "shaded-edges", "edge", kTop],
  ] as const)("%s", (_, filter, mode, where, expected) => {
    const { e, at } = engine();
    e.setSelectionFilter(filter);
    e.setDisplayMode(mode);
    const c = at([10, 10, 10]);
    const m = at([10, 0, 10]);
    const p = where === "centre" ? at([0, 0, 10]) : where === "corner" ? { x: c.x - 2, y: c.y + 2 } : { x: m.x - 3, y: m.y };
    expect(e.pick(p.x, p.y, 6)).toEqual(expected);
  });

  it("a touch tap just outside a face still picks it through the rescue ring; a mouse click does not", () => {
    const { e, at } = engine();
    e.setDisplayMode("shaded");
    const m = at([10, 0, 10]);
    const selections: EntityRef[][] = [];
    e.on("selectionchange", (s) => selections.push(s as EntityRef[]));
    e.selectAt(m.x + 12, m.y, false, "mouse");
    expect(e.getSelection()).toEqual([]);
    e.selectAt(m.x + 12, m.y, false, "touch");
    expect(e.getSelection()).toEqual([kTop]);
    expect(selections).toEqual([[kTop]]);
  });

  it("lists everything under the point for select other, nearest first", () => {
    const { e, at } = engine();
    const c = at([0, 0, 10]);
    expect(e.pickAll(c.x, c.y, 6)).toEqual([kTop, face(5)]);
    e.setSelectionFilter("body");
    expect(e.pickAll(c.x, c.y, 6)).toEqual([{ bodyId: "m/b", kind: "body" }]);
  });

  it("reports the hit point and the pick event of a click", () => {
    const { e, at } = engine();
    const c = at([0, 0, 10]);
    const picks: unknown[] = [];
    e.on("pick", (p) => picks.push(p));
    e.selectAt(c.x, c.y, true, "mouse");
    expect(picks).toHaveLength(1);
    const p = picks[0] as { ref: EntityRef; point: Vec3; additive: boolean };
    expect(p.ref).toEqual(kTop);
    expect(p.additive).toBe(true);
    expect(p.point.map((v) => Math.round(v * 1000) / 1000 + 0)).toEqual([0, 0, 10]);
    expect(e.bodyAt(c.x, c.y)).toBe("m/b");
    expect(e.bodyAt(2, 2)).toBeNull();
  });
});

describe("clicks and boxes", () => {
  it("a press on a face that moves 4 pixels still clicks; 5 pixels neither clicks nor boxes", () => {
    const { e, at } = engine();
    const c = at([0, 0, 10]);
    e.pressPrimary(c.x, c.y);
    e.dragPrimary(c.x + 4, c.y);
    e.releasePrimary(c.x + 4, c.y);
    expect(e.getSelection()).toEqual([kTop]);
    e.clearSelection();
    e.pressPrimary(c.x, c.y);
    e.dragPrimary(c.x + 5, c.y);
    expect(e.isBoxSelecting).toBe(false);
    e.releasePrimary(c.x + 5, c.y);
    expect(e.getSelection()).toEqual([]);
  });

  it("a leftward drag from empty space selects what the rectangle touches, hidden faces left out", () => {
    const { e, at } = engine();
    e.setSelectionFilter("face");
    const m = at([10, 0, 10]);
    e.pressPrimary(m.x + 100, m.y - 5);
    e.dragPrimary(m.x - 50, m.y + 5);
    expect(e.isBoxSelecting).toBe(true);
    e.releasePrimary(m.x - 50, m.y + 5);
    expect(e.getSelection()).toEqual([kTop]);
  });

  it("window style needs everything inside; the body filter takes the body; Shift adds and Ctrl toggles", () => {
    const { e, at } = engine();
    const lo = at([-10, -10, 10]);
    const hi = at([10, 10, 10]);
    const around = { x0: Math.min(lo.x, hi.x) - 20, y0: Math.min(lo.y, hi.y) - 20, x1: Math.max(lo.x, hi.x) + 20, y1: Math.max(lo.y, hi.y) + 20 };
    e.setSelectionFilter("edge");
    const inner = { ...around, x1: around.x1 - 30 };
    const ids = e.selectInRect(inner, "window", "replace").map((r) => r.id);
    expect(ids).toContain(110);
    expect(ids.filter((id) => id === 109 || id === 111 || id === 112)).toEqual([]);
    e.setSelectionFilter("body");
    expect(e.selectInRect(inner, "window", "replace")).toEqual([]);
    expect(e.selectInRect(inner, "crossing", "replace")).toEqual([{ bodyId: "m/b", kind: "body" }]);
    expect(e.selectInRect(around, "window", "replace")).toEqual([{ bodyId: "m/b", kind: "body" }]);
    e.setSelection([kTopRightEdge]);
    e.setSelectionFilter("face");
    const c = at([0, 0, 10]);
    const middle = { x0: c.x - 5, y0: c.y - 5, x1: c.x + 5, y1: c.y + 5 };
    e.selectInRect(middle, "crossing", "add");
    expect(e.getSelection()).toEqual([kTopRightEdge, kTop]);
    e.selectInRect(middle, "crossing", "toggle");
    expect(e.getSelection()).toEqual([kTopRightEdge]);
  });
});

describe("selection state", () => {
  it("keeps only references that exist and drops those a reload takes away", () => {
    const { e } = engine();
    const changes: EntityRef[][] = [];
    e.on("selectionchange", (s) => changes.push(s as EntityRef[]));
    expect(e.setSelection([kTop, face(99), { bodyId: "x/y", kind: "body" }, kCorner])).toBe(2);
    expect(e.getSelection()).toEqual([kTop, kCorner]);
    e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
    expect(changes).toHaveLength(1);
    const smaller = boxWithEdges([-10, -10, -10], [10, 10, 10]);
    e.loadBody("m/b", { ...smaller, faceCount: 5, faceRanges: smaller.faceRanges.slice(0, 10), faceIds: smaller.faceIds.slice(0, 5) });
    expect(changes).toEqual([[kTop, kCorner], [kCorner]]);
    e.removeBody("m/b");
    expect(changes.at(-1)).toEqual([]);
  });

  it("shows selected faces, edges and vertices in the selection layer, a whole body as all its faces", () => {
    const { e } = engine();
    e.setSelection([kTop, kTopRightEdge, kCorner]);
    expect(e.getHighlightCounts().selection).toEqual({ faceIndices: 6, edgeSegments: 1, vertices: 1 });
    e.setSelection([{ bodyId: "m/b", kind: "body" }]);
    expect(e.getHighlightCounts().selection).toEqual({ faceIndices: 36, edgeSegments: 0, vertices: 0 });
  });

  it("hovers once per animation frame at the pointer and not while a box is dragged", () => {
    const { e, at, runFrames } = engine();
    const hovers: unknown[] = [];
    e.on("hover", (h) => hovers.push(h));
    const c = at([0, 0, 10]);
    e.hoverMove(c.x, c.y, "mouse");
    e.hoverMove(c.x + 1, c.y, "mouse");
    runFrames();
    expect(hovers).toEqual([kTop]);
    expect(e.getHighlightCounts().hover.faceIndices).toBe(6);
    e.pressPrimary(2, 2);
    e.dragPrimary(40, 40);
    e.hoverMove(2, 2, "mouse");
    runFrames();
    expect(hovers).toEqual([kTop, null]);
    e.releasePrimary(40, 40);
    e.pointerLeave();
    expect(e.getHover()).toBeNull();
  });
});

describe("entity queries", () => {
  it("measures faces, edges, vertices and bodies from the display mesh", () => {
    const { e } = engine();
    expect(e.getEntityInfo(kTop)).toMatchObject({ index: 5, triangleCount: 2, area: 400 });
    expect(e.getEntityInfo(kTopRightEdge)).toMatchObject({ length: 20, pointCount: 2, closed: false });
    expect(e.getEntityInfo(kCorner)).toMatchObject({ point: [10, 10, 10] });
    expect(e.getEntityInfo({ bodyId: "m/b", kind: "body" })).toMatchObject({ index: -1, area: 2400 });
    expect(e.getEntityInfo(face(99))).toBeNull();
    expect(e.getFaceSample(kTop)).toMatchObject({ normal: [0, 0, 1], planar: true });
    expect(e.boundsOf([kTop, vertex(202), face(99)])).toEqual({ min: [-10, -10, -10], max: [10, 10, 10] });
    expect(e.boundsOf([face(99)])).toBeNull();
    e.setBodyTransform("m/b", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1]);
    expect(e.getVertexPoint(kCorner)).toEqual([15, 10, 10]);
    expect(e.getEntityInfo(kCorner)!.point).toEqual([15, 10, 10]);
    expect(e.getEdgePolyline(kTopRightEdge)).toEqual([
      [15, -10, 10],
      [15, 10, 10],
    ]);
  });
});
