import { describe, expect, it, vi } from "vitest";
import type { EntityRef } from "../store/ui_store";
import { boxWithEdges } from "./test_meshes";
import { ViewerEngine, type RendererLike } from "./viewer_engine";
import type { ReferenceItem } from "./overlay_math";
import * as THREE from "three";
import { kRoundStride } from "./overlay_layers";

function engine(textureLoader: ConstructorParameters<typeof ViewerEngine>[2] extends infer D ? (D extends { textureLoader?: infer T } ? T : never) : never = null) {
  const renderer: RendererLike = { domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, {}, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
    textureLoader,
  });
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setView("top", { fit: true, animate: false });
  return e;
}

const colours = (n: number, v: number) => new Array(3 * n).fill(v);

describe("vertex colours on bodies", () => {
  it("shows the heat map, the curvature map only in curvature mode, and restores the look when both go", () => {
    const e = engine();
    e.setHeatmap({ "m/b": colours(24, 0.5) });
    expect(e.getFaceShading("m/b")).toBe("colours");
    e.setCurvatureColors({ "m/b": colours(23, 0.2) }, "mean");
    e.setDisplayMode("curvature");
    expect(e.hasCurvatureColorsFor(["m/b"], "mean")).toBe(true);
    // The curvature array is one vertex short, so the heat map still shows.
    expect(e.getFaceShading("m/b")).toBe("colours");
    e.setHeatmap(null);
    expect(e.getFaceShading("m/b")).toBe("look");
    e.setDisplayMode("zebra");
    expect(e.getFaceShading("m/b")).toBe("zebra");
    e.setZebra({ count: 2, width: 0.95, direction: "up" });
    expect(e.getZebra()).toEqual({ count: 4, width: 0.9, direction: "vertical", invert: false });
  });
});

describe("section", () => {
  it("ignores the removed half when picking and shows caps only in the shaded modes", () => {
    const e = engine();
    const c = e.projectToScreen([0, 0, 10]);
    e.setSection({ normal: [0, 0, 1], offset: 0, flip: false });
    expect(e.pick(c.x, c.y, 6)).toEqual({ bodyId: "m/b", kind: "face", id: 5 });
    e.setSection({ normal: [0, 0, 1], offset: 0, flip: true });
    expect(e.pick(c.x, c.y, 6)).toEqual({ bodyId: "m/b", kind: "face", id: 6 });
    expect(e.getSectionDrawState("m/b")).toEqual({ capsVisible: true, orders: [20, 20, 21] });
    e.setDisplayMode("wireframe");
    expect(e.getSectionDrawState("m/b")!.capsVisible).toBe(false);
    e.setSection(null);
    expect(e.getSection()).toBeNull();
    expect(e.getSectionDrawState("m/b")!.orders).toEqual([]);
  });

  it("refuses a section without a usable normal and answers copies", () => {
    const e = engine();
    e.setSection({ normal: [0, 0, 1], offset: 2, flip: false });
    e.setSection({ normal: [0, 0, 0], offset: 1, flip: false });
    const s = e.getSection()!;
    s.normal[0] = 9;
    expect(e.getSection()).toEqual({ normal: [0, 0, 1], offset: 2, flip: false });
    expect(e.sectionForAxis("x")).toEqual({ normal: [1, 0, 0], offset: 0, flip: false });
  });

  it("drags the offset along the handle's arrow", () => {
    const e = engine();
    e.setView("front", { fit: true, animate: false });
    e.setSection({ normal: [0, 0, 1], offset: 0, flip: false });
    const base = e.projectToScreen([0, 0, 0]);
    const up = e.projectToScreen([0, 0, 1]);
    const offsets: number[] = [];
    e.on("sectiondrag", (o) => offsets.push(o as number));
    expect(e.pressSectionHandle(base.x, base.y - 10)).toBe(true);
    e.dragSectionHandle(base.x, base.y - 10 - 3 * (base.y - up.y));
    e.releaseSectionHandle();
    expect(offsets).toHaveLength(1);
    expect(offsets[0]).toBeCloseTo(3);
    expect(e.pressSectionHandle(base.x + 200, base.y)).toBe(false);
  });

  it("cuts just inside a planar face", () => {
    const e = engine();
    const s = e.getFacePlane({ bodyId: "m/b", kind: "face", id: 6 } as EntityRef)!;
    expect(s.normal).toEqual([0, 0, 1]);
    expect(s.offset).toBeLessThan(10);
    expect(s.offset).toBeGreaterThan(9.9);
  });
});

describe("line and point layers", () => {
  it("shows a layer only with at least one segment and replaces it wholesale", () => {
    const e = engine();
    e.setThreadLines([0, 0, 0, 1, 1, 1]);
    e.setCombLines([0, 0, 0, 1, 1], [0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3]);
    e.setAnalysisMarkers([1, 2, 3], [1, 0, 0]);
    e.setMeasureAnnotation({ segments: [[0, 0, 0], [1, 0, 0]], points: [[0, 0, 0]] });
    expect(e.getOverlaySizes()).toEqual({ thread: 6, "comb-envelope": 12, markers: 3, measure: 6 + 3 });
    e.setThreadLines([0, 0, 0, 1]);
    e.setMeasureAnnotation(null);
    e.setAnalysisMarkers(null, null);
    expect(e.getOverlaySizes()).toEqual({ "comb-envelope": 12 });
  });

  it("creates the sketch layers on the first call with lines and hides the empty ones", () => {
    const e = engine();
    e.setSketchLines([], [], []);
    expect(e.getOverlaySizes()).toEqual({});
    e.setSketchLines([0, 0, 0, 1, 0, 0], [], [0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0]);
    expect(e.getOverlaySizes()).toEqual({ sketch: 6, "sketch-construction": 12 });
    // A typed array is taken as it is; coordinates short of a whole segment are dropped.
    e.setSketchLines(new Float64Array([0, 0, 0, 1, 0, 0, 5, 5]), [], []);
    expect(e.getOverlaySizes()).toEqual({ sketch: 6 });
    // Runs are drawn one after another, each cut to whole segments; runs without one are left out.
    const run = (segments: number, extra = 0) => new Float32Array(6 * segments + extra).map((_, i) => i);
    e.setSketchLines([run(2), run(0, 5), run(3, 2)], [run(1)], [run(0, 3)]);
    expect(e.getOverlaySizes()).toEqual({ sketch: 30, "sketch-selected": 6 });
    // Strips count the segments their order draws, rounds their steps for each instance; empty ones are left out.
    const strips = (order: number[]) => ({ points: new Float32Array(3 * 6), order: new Uint16Array(order) });
    const rounds = (steps: number, count: number) => ({ steps, instances: new Float32Array(kRoundStride * count + 5) });
    e.setSketchLines({ strips: [strips([0, 1, 2, 0xffff, 3, 4]), strips([5])], rounds: [rounds(96, 2), rounds(3, 0)] }, { strips: [], rounds: [] }, { strips: [], rounds: [rounds(38, 1)] });
    expect(e.getOverlaySizes()).toEqual({ sketch: 6 * (3 + 2 * 96), "sketch-construction": 6 * 38 });
    e.setSketchLines({ strips: [], rounds: [] }, { strips: [], rounds: [] }, { strips: [], rounds: [] });
    expect(e.getOverlaySizes()).toEqual({});
  });

  it("gives each sketch geometry a sphere around what it draws, since its values are let go once uploaded", () => {
    const e = engine();
    const points = new Float32Array([0, 0, 0, 10, 0, 0, 10, 4, -2]);
    const round = new Float32Array(kRoundStride).fill(0);
    round.set([50, 5, 1, 3, 0, 0, 0, 0, 4, 0, Math.PI], 0);
    e.setSketchLines({ strips: [{ points, order: new Uint16Array([0, 1, 2]) }], rounds: [{ steps: 8, instances: round }] }, null, null);
    const group = (e as unknown as { overlays: { group: { traverse(f: (o: { geometry?: { boundingSphere: { containsPoint(p: unknown): boolean; radius: number } | null } }) => void): void } } }).overlays.group;
    const spheres: Array<{ containsPoint(p: unknown): boolean; radius: number }> = [];
    group.traverse((o) => void (o.geometry?.boundingSphere && spheres.push(o.geometry.boundingSphere)));
    expect(spheres.length).toBe(2);
    const inside = (s: (typeof spheres)[number], p: number[]) => s.containsPoint(new THREE.Vector3(p[0], p[1], p[2]));
    expect([[0, 0, 0], [10, 0, 0], [10, 4, -2]].every((p) => inside(spheres[0]!, p))).toBe(true);
    expect([[53, 5, 1], [47, 5, 1], [50, 5, 5]].every((p) => inside(spheres[1]!, p)) && spheres[1]!.radius < 15).toBe(true);
  });
});

const referenceItem = (key: string, url: string | null, extra: Partial<ReferenceItem> = {}): ReferenceItem => ({
  key,
  url,
  frame: { origin: [0, 0, 0], u: [1, 0, 0], v: [0, 1, 0], normal: [0, 0, 1] },
  placement: { origin: [0, 0], width: 10, rotation: 0 },
  opacity: 0.5,
  visible: true,
  mode: "behind",
  active: false,
  label: "Front",
  ...extra,
});

describe("reference images", () => {
  const item = referenceItem;

  it("shares textures per url, learns the aspect on load and reports it, and shows a placeholder when loading fails", () => {
    const loads: Array<{ url: string; ok: (t: never) => void; fail: () => void }> = [];
    const e = engine({ load: (url, ok, fail) => loads.push({ url, ok: ok as never, fail }) });
    const loaded: unknown[] = [];
    e.on("referenceload", (k) => loaded.push(k));
    e.setReferenceImages([item("a", "img://1"), item("b", "img://1", { mode: "depth", active: true })]);
    expect(loads.map((l) => l.url)).toEqual(["img://1"]);
    expect(e.referenceAspect("a")).toBe(0.75);
    loads[0]!.ok({ image: { width: 200, height: 100 }, dispose() {} } as never);
    expect(loaded).toEqual(["a", "b"]);
    expect(e.referenceAspect("b")).toBe(0.5);
    expect(e.getReferenceState("a")).toMatchObject({ meshVisible: true, outlineVisible: false, renderOrder: -100, depthTest: false });
    expect(e.getReferenceState("b")).toMatchObject({ outlineVisible: true, renderOrder: 0, depthTest: true });
    e.setReferenceImages([item("c", "img://2")]);
    expect(e.getReferenceState("a")).toBeNull();
    loads[1]!.fail();
    expect(loaded.at(-1)).toBe("c");
    expect(e.getReferenceState("c")).toMatchObject({ meshVisible: true });
  });
});

describe("frames asked for by the layers", () => {
  // A part sends its layers again with every revision; one that changes nothing must not draw the old bodies
  // again while the new revision's meshes are on their way.
  const item = (key: string, extra: Partial<ReferenceItem> = {}) => referenceItem(key, null, extra);
  const cases: Array<{ name: string; before: (e: ViewerEngine) => void; change: (e: ViewerEngine) => void; then: "a frame" | "no frame" }> = [
    { name: "no images, again none", before: () => {}, change: (e) => e.setReferenceImages([]), then: "no frame" },
    { name: "the same images again", before: (e) => e.setReferenceImages([item("a"), item("b")]), change: (e) => e.setReferenceImages([item("a"), item("b")]), then: "no frame" },
    { name: "an image moved", before: (e) => e.setReferenceImages([item("a")]), change: (e) => e.setReferenceImages([item("a", { placement: { origin: [1, 0], width: 10, rotation: 0 } })]), then: "a frame" },
    { name: "an image fainter", before: (e) => e.setReferenceImages([item("a")]), change: (e) => e.setReferenceImages([item("a", { opacity: 0.25 })]), then: "a frame" },
    { name: "images in another order", before: (e) => e.setReferenceImages([item("a"), item("b")]), change: (e) => e.setReferenceImages([item("b"), item("a")]), then: "a frame" },
    { name: "an image added", before: (e) => e.setReferenceImages([item("a")]), change: (e) => e.setReferenceImages([item("a"), item("b")]), then: "a frame" },
    { name: "an image taken away", before: (e) => e.setReferenceImages([item("a"), item("b")]), change: (e) => e.setReferenceImages([item("b")]), then: "a frame" },
    { name: "no thread lines, again none", before: () => {}, change: (e) => e.setThreadLines([]), then: "no frame" },
    { name: "thread lines shown", before: () => {}, change: (e) => e.setThreadLines([0, 0, 0, 1, 1, 1]), then: "a frame" },
    { name: "thread lines taken away", before: (e) => e.setThreadLines([0, 0, 0, 1, 1, 1]), change: (e) => e.setThreadLines(null), then: "a frame" },
    { name: "no markers, again none", before: () => {}, change: (e) => e.setAnalysisMarkers(null, null), then: "no frame" },
  ];
  it.each(cases)("$name: $then", ({ before, change, then }) => {
    const frames: Array<() => void> = [];
    const renderer: RendererLike = { domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
    const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, {}, {
      createRenderer: () => renderer,
      requestFrame: (fn) => frames.push(() => fn(0)),
      cancelFrame: () => {},
      devicePixelRatio: () => 1,
      textureLoader: null,
    });
    e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
    before(e);
    for (const run of frames.splice(0)) run();
    change(e);
    expect(frames.length > 0 ? "a frame" : "no frame").toBe(then);
  });
});

describe("silhouettes", () => {
  it("are active only when on, with bodies, in the edge modes, and not in render mode without edges", () => {
    const e = engine();
    expect(e.silhouettesActive()).toBe(false);
    e.setSilhouettes(true);
    expect(e.silhouettesActive()).toBe(true);
    e.setDisplayMode("shaded");
    expect(e.silhouettesActive()).toBe(false);
    e.setDisplayMode("hidden-lines");
    expect(e.silhouettesActive()).toBe(true);
    e.setRenderMode({ edges: false });
    expect(e.silhouettesActive()).toBe(false);
    e.setRenderMode(null);
    e.removeBody("m/b");
    expect(e.silhouettesActive()).toBe(false);
  });
});

describe("section cut of wide lines", () => {
  it("drops edges beyond the plane, shortens crossing ones and restores all without a section", () => {
    const e = engine();
    expect(e.getEdgeSegmentCount("m/b")).toBe(12);
    e.setSection({ normal: [1, 0, 0], offset: 0, flip: false });
    // Four edges lie at x = −10, four cross the plane (cut in half), four at x = 10 go.
    expect(e.getEdgeSegmentCount("m/b")).toBe(8);
    e.setSection(null);
    expect(e.getEdgeSegmentCount("m/b")).toBe(12);
  });
});
