import { describe, expect, it, vi } from "vitest";
import * as THREE from "three";
import { readKdmMesh } from "../mesh/kdm";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { ViewerEngine, type RendererLike } from "./viewer_engine";

function stubRenderer(): RendererLike & { renders: number; disposed: boolean } {
  return {
    domElement: { style: {}, remove() {} },
    autoClear: true,
    renders: 0,
    disposed: false,
    setPixelRatio() {},
    setSize() {},
    clear() {},
    render() {
      this.renders++;
    },
    dispose() {
      this.disposed = true;
    },
  };
}

function engine() {
  const frames: Array<() => void> = [];
  const renderer = stubRenderer();
  const warnings: unknown[][] = [];
  const errors: unknown[][] = [];
  const container = { clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() };
  const e = new ViewerEngine(container, {}, {
    createRenderer: () => renderer,
    requestFrame: (fn) => frames.push(() => fn(0)),
    cancelFrame: () => {},
    devicePixelRatio: () => 3,
    warn: (...a) => warnings.push(a),
    error: (...a) => errors.push(a),
  });
  return { e, renderer, container, frames, warnings, errors };
}

const tetra = () => readKdmMesh(fixtureBytes("tetrahedron"));

describe("ViewerEngine scene", () => {
  it("sets up the canvas and container and draws once at start", () => {
    const { renderer, container } = engine();
    expect(container.style.position).toBe("relative");
    expect(container.appendChild).toHaveBeenCalledWith(renderer.domElement);
    expect(renderer.domElement.style).toMatchObject({ display: "block", width: "100%", touchAction: "none" });
    expect(renderer.domElement.tabIndex).toBe(0);
    expect(renderer.autoClear).toBe(false);
    expect(renderer.renders).toBe(1);
  });

  it("loads, replaces and removes bodies, reporting each change once per batch", () => {
    const { e } = engine();
    const changes: unknown[] = [];
    e.on("bodieschange", (keys) => changes.push(keys));
    e.batchBodies(() => {
      e.loadBody("m/a", tetra());
      e.batchBodies(() => e.loadBody("m/b", tetra()));
      e.loadBody("m/a", tetra());
    });
    expect(changes).toEqual([["m/b", "m/a"]]);
    expect(e.getStats()).toEqual({ bodies: 2, triangles: 8, faces: 8, edges: 14 });
    expect(e.getBodyStats("m/a")).toMatchObject({ vertexCount: 4, triangleCount: 4, bbox: { min: [0, 0, 0], max: [1, 1, 1] } });
    e.removeBody("m/a");
    expect(e.bodyIds()).toEqual(["m/b"]);
    expect(e.getSceneBox()).toEqual({ min: [0, 0, 0], max: [1, 1, 1] });
  });

  it("flushes a batch even when its function throws", () => {
    const { e } = engine();
    const changes: unknown[] = [];
    e.on("bodieschange", (keys) => changes.push(keys));
    expect(() =>
      e.batchBodies(() => {
        e.loadBody("k", tetra());
        throw new Error("midway");
      }),
    ).toThrow("midway");
    expect(changes).toEqual([["k"]]);
  });

  it("warns once for a body with non-finite data and still loads it", () => {
    const { e, warnings } = engine();
    const m = readKdmMesh(fixtureBytes("tetrahedron").slice(0));
    m.positions[0] = NaN;
    e.loadBody("m/a", m);
    expect(warnings).toEqual([["viewer: body m/a: 1 vertices / 0 edge points with non-finite coordinates dropped (3 triangles)"]]);
    expect(e.getMesh("m/a")!.positions[0]).toBe(0);
  });

  it("keeps a look across reloads until the body is removed, and ignores looks before loading", () => {
    const { e } = engine();
    const red = { color: "#ff0000" };
    e.setBodyAppearance("m/a", red, [{ faceIds: [12, 13], appearance: { color: "#00ff00" } }]);
    e.loadBody("m/a", tetra());
    expect(e.getMaterialGroups("m/a")).toEqual([]);
    e.setBodyAppearance("m/a", red, [{ faceIds: [12, 13], appearance: { color: "#00ff00" } }]);
    const groups = [{ start: 0, count: 6, materialIndex: 0 }, { start: 6, count: 6, materialIndex: 1 }];
    expect(e.getMaterialGroups("m/a")).toEqual(groups);
    e.loadBody("m/a", tetra());
    expect(e.getMaterialGroups("m/a")).toEqual(groups);
    e.removeBody("m/a");
    e.loadBody("m/a", tetra());
    expect(e.getMaterialGroups("m/a")).toEqual([]);
  });

  it.each([
    ["shaded-edges", { faces: true, edges: true, colorWrite: true }],
    ["shaded", { faces: true, edges: false, colorWrite: true }],
    ["wireframe", { faces: false, edges: true, colorWrite: true }],
    ["hidden-lines", { faces: true, edges: true, colorWrite: false }],
  ] as const)("%s draws what it should", (mode, state) => {
    const { e } = engine();
    e.loadBody("m/a", tetra());
    e.setDisplayMode(mode);
    expect(e.getBodyDrawState("m/a")).toEqual(state);
  });

  it("merges render requests into one frame and ignores them after disposal", () => {
    const { e, renderer, frames } = engine();
    const before = renderer.renders;
    e.requestRender();
    e.requestRender();
    expect(frames.length).toBe(1);
    frames.shift()!();
    expect(renderer.renders).toBe(before + 1);
    e.dispose();
    e.dispose();
    e.requestRender();
    expect(frames.length).toBe(0);
    expect(renderer.disposed).toBe(true);
    expect(() => e.loadBody("x", tetra())).toThrow("ViewerEngine has been disposed");
  });

  it("draws a frame asked for at once on request, and a later change asks for a frame of its own", () => {
    const asked = new Map<number, () => void>();
    let handles = 0;
    const renderer = stubRenderer();
    const drawnWith: number[] = [];
    renderer.render = (scene: THREE.Scene) => void drawnWith.push(scene.children.length);
    const container = { clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() };
    const e = new ViewerEngine(container, {}, {
      createRenderer: () => renderer,
      requestFrame: (fn) => (asked.set(++handles, () => fn(0)), handles),
      cancelFrame: (handle) => void asked.delete(handle as number),
      devicePixelRatio: () => 1,
    });
    const run = () => [...asked.keys()].forEach((h) => (asked.get(h)!(), asked.delete(h)));
    run();
    const empty = drawnWith.at(-1)!;
    const drawn = drawnWith.length;
    e.drawPending();
    expect(drawnWith.length).toBe(drawn);

    e.loadBody("m/a", tetra());
    expect(asked.size).toBe(1);
    e.drawPending();
    expect(drawnWith.slice(drawn)).toEqual([empty + 1]);
    expect(asked.size).toBe(0);

    e.setBodyColor("m/a", "#ff0000");
    expect(asked.size).toBe(1);
    run();
    expect(drawnWith.length).toBe(drawn + 2);
  });

  it("keeps other listeners running when one throws", () => {
    const { e, errors } = engine();
    const seen: unknown[] = [];
    e.on("bodieschange", () => {
      throw new Error("bad listener");
    });
    const stop = e.on("bodieschange", (k) => seen.push(k));
    e.loadBody("a", tetra());
    stop();
    e.loadBody("b", tetra());
    expect(seen).toEqual([["a"]]);
    expect(errors[0]![0]).toBe('[viewer] listener for "bodieschange" threw');
  });

  it("fits the loaded body and keeps its apparent size across a projection switch", () => {
    const { e } = engine();
    e.loadBody("a", tetra(), { fit: true });
    const ortho = e.getCameraState();
    expect(ortho.target.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([0.5, 0.5, 0.5]);
    e.setProjection("persp");
    expect(e.getCameraState().visibleHeight).toBeCloseTo(ortho.visibleHeight, 9);
    const { near, far } = e.getNearFar();
    expect(near).toBeGreaterThan(0);
    expect(far).toBeGreaterThan(near);
  });
});

describe("ViewerEngine navigation", () => {
  function navEngine() {
    let clock = 0;
    const container = { clientWidth: 800, clientHeight: 600, style: { position: "relative" }, appendChild: () => undefined };
    const e = new ViewerEngine(container, {}, { createRenderer: stubRenderer, requestFrame: () => 0, cancelFrame: () => {}, devicePixelRatio: () => 1, now: () => clock });
    e.loadBody("a", tetra(), { fit: true });
    return { e, tick: (ms: number) => (clock += ms) };
  }

  /** Where a world point lands on the 800 × 600 canvas. */
  function project(e: ViewerEngine, p: [number, number, number]): [number, number] {
    e.renderNow();
    const c = (e as unknown as { camera(): THREE.Camera }).camera();
    const v = new THREE.Vector3(...p).project(c);
    return [(v.x + 1) * 400, (1 - v.y) * 300];
  }

  it("keeps the point under the cursor while zooming, in both projections", () => {
    for (const projection of ["ortho", "persp"] as const) {
      const { e } = navEngine();
      e.setProjection(projection);
      const before = project(e, [1, 0, 0]);
      e.zoomAt(1.5, before[0], before[1]);
      const after = project(e, [1, 0, 0]);
      expect(after[0]).toBeCloseTo(before[0], 3);
      expect(after[1]).toBeCloseTo(before[1], 3);
    }
  });

  it("pans what is under the pointer along with it", () => {
    const { e } = navEngine();
    const before = project(e, [0, 0, 0]);
    e.panBy(30, -20);
    const after = project(e, [0, 0, 0]);
    expect(after[0] - before[0]).toBeCloseTo(30, 6);
    expect(after[1] - before[1]).toBeCloseTo(-20, 6);
  });

  it("zooms to a screen rectangle around its centre and ignores a click-sized one", () => {
    const { e } = navEngine();
    const target = project(e, [1, 0, 0]);
    const h0 = e.getCameraState().visibleHeight;
    e.zoomToRect(target[0] - 40, target[1] - 30, target[0] + 40, target[1] + 30);
    const after = project(e, [1, 0, 0]);
    expect(after[0]).toBeCloseTo(400, 3);
    expect(after[1]).toBeCloseTo(300, 3);
    expect(e.getCameraState().visibleHeight).toBeCloseTo(h0 / 10, 6);
    e.zoomToRect(10, 10, 11, 11);
    expect(e.getCameraState().visibleHeight).toBeCloseTo(h0 / 10, 6);
  });

  it("zooms out on a forward wheel roll when reversed, in otherwise, and goes back a step", () => {
    const { e, tick } = navEngine();
    const h0 = e.getCameraState().visibleHeight;
    tick(1000);
    e.wheel(-100, 400, 300);
    expect(e.getCameraState().visibleHeight).toBeGreaterThan(h0);
    expect(e.previousView()).toBe(true);
    expect(e.getCameraState().visibleHeight).toBeCloseTo(h0, 9);
    e.setReverseWheelZoom(false);
    tick(1000);
    e.wheel(-100, 400, 300);
    expect(e.getCameraState().visibleHeight).toBeLessThan(h0);
  });

  it("turns by 90° snapping upright, flips a face it already faces, and reads face axes only of known faces", () => {
    const { e } = navEngine();
    e.setView("front", { fit: true });
    e.turnView(90, 0, 0, false);
    expect(e.viewDirection().map((v) => Math.round(v * 1e9) / 1e9 + 0)).toEqual([-1, 0, 0]);
    expect(e.isRolled()).toBe(false);
    e.normalTo([1, 0, 0], false);
    expect(e.viewDirection().map((v) => Math.round(v * 1e9) / 1e9 + 0)).toEqual([1, 0, 0]);
    e.turnView(0, 0, 90, false);
    expect(e.isRolled()).toBe(true);
    expect(e.getFaceAxis("a", 99)).toBeNull();
    const axis = e.getFaceAxis("a", 10)!;
    expect(Math.hypot(...axis)).toBeCloseTo(1, 9);
  });

  it("animates a turn over 170 ms with an ease-out and finishes it at the next view change", () => {
    let clock = 0;
    const frames: Array<() => void> = [];
    const container = { clientWidth: 800, clientHeight: 600, style: { position: "relative" }, appendChild: () => undefined };
    const e = new ViewerEngine(container, {}, { createRenderer: stubRenderer, requestFrame: (fn) => frames.push(() => fn(0)), cancelFrame: () => {}, devicePixelRatio: () => 1, now: () => clock });
    e.setView("front", { fit: true });
    frames.length = 0;
    e.turnView(90, 0, 0);
    expect(e.isAnimating).toBe(true);
    clock = 85; // half the time, three quarters of the way: t(2 − t) at 0.5
    frames.shift()!();
    const d = e.viewDirection();
    expect((Math.atan2(-d[0], d[1]) * 180) / Math.PI).toBeCloseTo(67.5, 6);
    e.zoomStep(1.25);
    expect(e.isAnimating).toBe(false);
    expect(e.viewDirection().map((v) => Math.round(v * 1e9) / 1e9 + 0)).toEqual([-1, 0, 0]);
    e.setViewTransition(0);
    e.turnView(90, 0, 0);
    expect(e.isAnimating).toBe(false);
  });

  it("orbits a quarter turn for a quarter of the viewport height and never tips over the pole", () => {
    const { e } = navEngine();
    e.setView("front", { fit: true });
    e.orbitBy(150, 0); // 600 px high: 150 px is 90°; the model turns with the pointer
    expect(e.viewDirection().map((v) => Math.round(v * 1e9) / 1e9 + 0)).toEqual([1, 0, 0]);
    e.orbitBy(0, -10000);
    expect(e.isRolled()).toBe(false);
    expect(e.viewDirection()[2]).toBeLessThan(1);
  });

  it("turns touch gestures into view changes and a long press into a context menu", () => {
    const { e, tick } = navEngine();
    const menus: unknown[] = [];
    e.on("contextmenu", (m) => menus.push(m));
    const h0 = e.getCameraState().visibleHeight;
    e.handleGesture({ type: "pinchstart", x: 400, y: 300 });
    e.handleGesture({ type: "pinch", scale: 2, x: 400, y: 300, dx: 0, dy: 0 });
    expect(e.getCameraState().visibleHeight).toBeCloseTo(h0 / 2, 9);
    tick(1000);
    const before = project(e, [0, 0, 0]);
    e.handleGesture({ type: "pan", dx: 10, dy: 0 });
    const after = project(e, [0, 0, 0]);
    expect(after[0] - before[0]).toBeCloseTo(10, 6);
    e.handleGesture({ type: "longpress", x: 5, y: 6 });
    expect(menus).toEqual([{ ref: null, x: 5, y: 6, point: null, pointerType: "touch", clientX: 5, clientY: 6 }]);
    e.handleGesture({ type: "doubletap", x: 0, y: 0 });
    expect(e.getCameraState().visibleHeight).toBeCloseTo(h0, 6);
  });

  it("returns home or to the fitted isometric view", () => {
    const { e, tick } = navEngine();
    const iso = e.saveView();
    e.setView("top", { fit: true });
    e.setHomeView(true);
    tick(1000);
    e.setView("left", { fit: true });
    e.goHome();
    expect(e.viewDirection()[2]).toBeCloseTo(-1, 6);
    e.setHomeView(false);
    e.goHome();
    expect(e.isAt(iso)).toBe(true);
  });
});
