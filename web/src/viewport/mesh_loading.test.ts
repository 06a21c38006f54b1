import { describe, expect, it } from "vitest";
import type { BodyRecord } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { readKdmMesh, type KdmMesh } from "../mesh/kdm";
import { AssemblyMeshLoader, BodyPalette, PartMeshLoader, firstLoad, isIdentity, transformKey, transformedMesh, type MeshViewport } from "./mesh_loading";
import type { PreparedMesh } from "./engine_types";
import type { SliceClock } from "./stepped_work";

class FakeViewport implements MeshViewport {
  isDisposed = false;
  bodies = new Map<string, { mesh: KdmMesh; color?: string; visible?: boolean }>();
  looks = new Map<string, unknown>();
  loads: string[] = [];
  fits = 0;
  /** Whether each load came with its mesh made ready ahead for that very mesh. */
  preparedFor: boolean[] = [];
  loadBody(key: string, mesh: KdmMesh, o: { color?: string; visible?: boolean; prepared?: PreparedMesh }) {
    this.loads.push(key);
    this.preparedFor.push(o.prepared?.decoded === mesh);
    const { prepared: _, ...look } = o;
    this.bodies.set(key, { mesh, ...look });
  }
  removeBody(key: string) {
    this.bodies.delete(key);
  }
  hasBody(key: string) {
    return this.bodies.has(key);
  }
  bodyIds() {
    return [...this.bodies.keys()];
  }
  batchBodies<T>(fn: () => T) {
    return fn();
  }
  setBodyAppearance(key: string, a: unknown) {
    this.looks.set(key, a);
  }
  getStats() {
    return { bodies: this.bodies.size, triangles: 0, faces: 0, edges: 0 };
  }
  fitAll() {
    this.fits++;
  }
  /** What each early draw saw: the bodies in the scene and their meshes' face counts. */
  draws: string[][] = [];
  drawPending() {
    this.draws.push([...this.bodies].map(([key, b]) => `${key}:${b.mesh.faceCount}`));
  }
}

/** Fetches answered by hand, in any order. */
class ControlledFetcher {
  pending: Array<{ path: string; resolve: (b: ArrayBuffer) => void; reject: (e: unknown) => void }> = [];
  fetchMesh(path: string) {
    return new Promise<ArrayBuffer>((resolve, reject) => this.pending.push({ path, resolve, reject }));
  }
  fail(path: string, error: unknown) {
    const i = this.pending.findIndex((p) => p.path === path);
    this.pending.splice(i, 1)[0]!.reject(error);
  }
  answer(path: string, bytes = fixtureBytes("tetrahedron")) {
    const i = this.pending.findIndex((p) => p.path === path);
    this.pending.splice(i, 1)[0]!.resolve(bytes);
  }
}

// A look with only the members a case sets: the loader reads what it is given.
const body = (bodyId: string, meshPath: string, appearance?: object): BodyRecord => ({ bodyId, name: bodyId, meshPath, appearance: appearance as BodyRecord["appearance"] });

function setup() {
  const store = createUiStore();
  const vp = new FakeViewport();
  const fetcher = new ControlledFetcher();
  const palette = new BodyPalette();
  const loader = new PartMeshLoader(fetcher, () => vp, store, palette);
  return { store, vp, fetcher, palette, loader };
}

describe("part mesh reloads", () => {
  it("fetches only changed bodies, reapplies every look and removes unlisted bodies", async () => {
    const { store, vp, fetcher, loader } = setup();
    const first = loader.loadPartMeshes("m", [body("a", "a@1"), body("b", "b@1"), body("c", "c@1")]);
    ["a@1", "b@1", "c@1"].forEach((p) => fetcher.answer(p));
    expect(await first).toBe(true);
    expect(store.getState().bodyColors).toEqual({ "m/a": "#c3ccd6", "m/b": "#d6cbb4", "m/c": "#bccdbd" });

    const second = loader.loadPartMeshes("m", [body("a", "a@1", { color: "#111111" }), body("b", "b@2")], { fit: true });
    expect(fetcher.pending.map((p) => p.path)).toEqual(["b@2"]);
    fetcher.answer("b@2");
    expect(await second).toBe(true);
    expect(vp.loads).toEqual(["m/a", "m/b", "m/c", "m/b"]);
    expect(vp.looks.get("m/a")).toEqual({ color: "#111111" });
    expect(vp.bodyIds().sort()).toEqual(["m/a", "m/b"]);
    expect(store.getState().shownMeshes).toEqual({ "m/a": "a@1", "m/b": "b@2" });
    expect(vp.bodies.get("m/b")!.color).toBe("#d6cbb4");
    expect(vp.fits).toBe(1);
  });

  it("draws a reload at once with its new bodies in and its gone ones out, unless it fits the view", async () => {
    const cases = [
      { options: {}, draws: [["m/a:1"]] },
      { options: { quiet: true }, draws: [["m/a:1"]] },
      { options: { fit: true }, draws: [] },
    ];
    for (const { options, draws } of cases) {
      const { vp, fetcher, loader } = setup();
      const first = loader.loadPartMeshes("m", [body("a", "a@1"), body("b", "b@1")], { fit: true });
      fetcher.answer("a@1");
      fetcher.answer("b@1");
      await first;
      const reload = loader.loadPartMeshes("m", [body("a", "a@2")], options);
      expect(vp.draws).toEqual([]);
      fetcher.answer("a@2", fixtureBytes("seams"));
      expect(await reload).toBe(true);
      expect(vp.draws).toEqual(draws);
    }
  });

  it("drops an older load whose buffers arrive after a newer one", async () => {
    const { store, vp, fetcher, loader } = setup();
    const older = loader.loadPartMeshes("m", [body("a", "a@1")]);
    const newer = loader.loadPartMeshes("m", [body("a", "a@2")]);
    fetcher.answer("a@2");
    expect(await newer).toBe(true);
    fetcher.answer("a@1", fixtureBytes("seams"));
    expect(await older).toBe(false);
    expect(vp.draws).toEqual([["m/a:4"]]);
    expect(store.getState().shownMeshes).toEqual({ "m/a": "a@2" });
    expect(vp.bodies.get("m/a")!.mesh.faceCount).toBe(4);
  });

  it("keeps the previous meshes on a failed fetch and reports it only for the latest, loud load", async () => {
    const { store, vp, fetcher, loader } = setup();
    const ok = loader.loadPartMeshes("m", [body("a", "a@1")]);
    fetcher.answer("a@1");
    await ok;
    const failing = loader.loadPartMeshes("m", [body("a", "a@2")]);
    fetcher.fail("a@2", { code: "not_found", message: "mesh a@2: HTTP 404" });
    expect(await failing).toBe(false);
    expect(store.getState().status).toMatchObject({ state: "error", message: "Mesh reload failed: mesh a@2: HTTP 404" });
    expect(store.getState().shownMeshes).toEqual({ "m/a": "a@1" });
    expect(vp.loads).toEqual(["m/a"]);

    store.getState().setStatus({ state: "idle", message: "Ready" });
    const quiet = loader.loadPartMeshes("m", [body("a", "a@3")], { quiet: true });
    fetcher.fail("a@3", new Error("gone"));
    expect(await quiet).toBe(false);
    expect(store.getState().status.message).toBe("Ready");
  });

  it("loads hidden bodies invisible and nothing once the viewport is gone", async () => {
    const { store, vp, fetcher, loader } = setup();
    store.getState().setBodyHidden("m/a", true);
    const p = loader.loadPartMeshes("m", [body("a", "a@1")]);
    fetcher.answer("a@1");
    await p;
    expect(vp.bodies.get("m/a")!.visible).toBe(false);
    const later = loader.loadPartMeshes("m", [body("a", "a@2")]);
    vp.isDisposed = true;
    fetcher.answer("a@2");
    expect(await later).toBe(false);
  });

  it("propagates a bad buffer from the first load of an opened model", async () => {
    const store = createUiStore();
    const vp = new FakeViewport();
    const palette = new BodyPalette();
    const summary = { modelId: "m", name: "M", kind: "part" as const, bodies: [body("a", "a@1")] };
    await expect(firstLoad(summary, { fetchMesh: async () => new ArrayBuffer(8) }, () => vp, store, palette)).rejects.toMatchObject({ code: "too-short" });
    await firstLoad(summary, { fetchMesh: async () => fixtureBytes("tetrahedron") }, () => vp, store, palette);
    expect(store.getState().bodyColors["m/a"]).toBe("#c3ccd6");
    expect(palette.take()).toBe("#d6cbb4");
  });
});

/** A page whose every step uses up its slice: the page's turns wait here until the test gives them. */
class TurnByTurn implements SliceClock {
  private t = 0;
  turns: Array<() => void> = [];
  now() {
    return (this.t += 100);
  }
  yieldToPage() {
    return new Promise<void>((resolve) => this.turns.push(resolve));
  }
  /** Gives the page its waiting turn, then lets what follows it run. */
  async turn() {
    this.turns.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  /** Gives turns until none is waiting. */
  async drain() {
    await new Promise((resolve) => setTimeout(resolve, 0));
    for (let i = 0; this.turns.length > 0 && i < 10000; i++) await this.turn();
  }
}

describe("large meshes taken in slices", () => {
  function sliced() {
    const store = createUiStore();
    const vp = new FakeViewport();
    const fetcher = new ControlledFetcher();
    const palette = new BodyPalette();
    const clock = new TurnByTurn();
    const loader = new PartMeshLoader(fetcher, () => vp, store, palette, clock);
    return { store, vp, fetcher, palette, clock, loader };
  }

  it("shows the revision before until the new one is ready whole, and a newer revision mid-take cancels it", async () => {
    const { store, vp, fetcher, clock, loader } = sliced();
    const first = loader.loadPartMeshes("m", [body("a", "a@1"), body("b", "b@1")]);
    fetcher.answer("a@1");
    fetcher.answer("b@1");
    await clock.drain();
    expect(await first).toBe(true);
    expect(vp.preparedFor).toEqual([true, true]);

    const older = loader.loadPartMeshes("m", [body("a", "a@2"), body("b", "b@2")]);
    fetcher.answer("a@2", fixtureBytes("seams"));
    fetcher.answer("b@2", fixtureBytes("seams"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    for (let i = 0; i < 3; i++) await clock.turn();
    // Mid-take: the page had its turns, and the view still shows the whole revision before.
    expect(clock.turns).toHaveLength(1);
    expect(vp.loads).toEqual(["m/a", "m/b"]);
    expect(store.getState().shownMeshes).toEqual({ "m/a": "a@1", "m/b": "b@1" });

    const newer = loader.loadPartMeshes("m", [body("a", "a@3")]);
    fetcher.answer("a@3");
    await clock.drain();
    expect(await older).toBe(false);
    expect(await newer).toBe(true);
    expect(vp.loads).toEqual(["m/a", "m/b", "m/a"]);
    expect(vp.bodies.get("m/a")!.mesh.faceCount).toBe(4);
    expect(vp.bodyIds()).toEqual(["m/a"]);
    expect(store.getState().shownMeshes).toEqual({ "m/a": "a@3" });
  });

  it("a first load whose model closes mid-take shows nothing and takes no colour", async () => {
    const { store, vp, palette, clock, loader } = sliced();
    const summary = { modelId: "m", name: "M", kind: "part" as const, bodies: [body("a", "a@1")] };
    const load = firstLoad(summary, { fetchMesh: async () => fixtureBytes("seams") }, () => vp, store, palette, { cancelled: loader.supersededFrom("m"), clock });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await clock.turn();
    loader.forget("m");
    await clock.drain();
    await load;
    expect(vp.loads).toEqual([]);
    expect(store.getState().bodyColors).toEqual({});
    expect(store.getState().shownMeshes).toEqual({});
    expect(palette.take()).toBe("#c3ccd6");
  });
});

describe("assembly instances", () => {
  it("keys transforms, treating near-identity as identity", () => {
    const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    expect(transformKey(null)).toBe("I");
    expect(transformKey([1, 1e-13, -1e-13, 10.0000000004, ...identity.slice(4)])).toBe("1,0,0,10,0,1,0,0,0,0,1,0,0,0,0,1");
    expect(isIdentity(identity.map((v) => v + 1e-13))).toBe(true);
    expect(isIdentity([...identity.slice(0, 3), 1, ...identity.slice(4)])).toBe(false);
  });

  it("moves positions and edge points, and turns normals without the translation", () => {
    const m = readKdmMesh(fixtureBytes("tetrahedron"));
    // a quarter turn about Z, then 10 along X
    const t = [0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    const moved = transformedMesh(m, t);
    expect(Array.from(moved.positions.subarray(3, 6))).toEqual([10, 1, 0]);
    expect(Array.from(moved.normals.subarray(3, 6))).toEqual([0, 1, 0]);
    expect(Array.from(moved.edgePoints.subarray(3, 6))).toEqual([10, 1, 0]);
    expect(Array.from(m.positions.subarray(3, 6))).toEqual([1, 0, 0]);
  });
});

describe("assembly reloads", () => {
  const instance = (bodyId: string, meshPath: string, x: number, extra: Record<string, unknown> = {}) => ({
    bodyId, name: bodyId, meshPath, componentId: `c-${bodyId}`,
    transform: x === 0 ? null : [1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
    ...extra,
  });

  function loaderWith() {
    const store = createUiStore();
    const vp = new FakeViewport();
    const fetched: string[] = [];
    const loader = new AssemblyMeshLoader({ fetchMesh: async (p) => (fetched.push(p), fixtureBytes("tetrahedron")) }, () => vp, store, new BodyPalette());
    return { store, vp, fetched, loader };
  }

  it("fetches each mesh once for all instances, moves instances and shares colours per definition", async () => {
    const { store, vp, fetched, loader } = loaderWith();
    expect(await loader.loadAssemblyMeshes("a", [instance("i1", "bolt", 0, { definition: "bolt.vtpt" }), instance("i2", "bolt", 10, { definition: "bolt.vtpt" }), instance("i3", "nut", 0, { componentColor: "#ff0000" })])).toBe(true);
    expect(fetched).toEqual(["bolt", "nut"]);
    expect(vp.bodies.get("a/i2")!.mesh.positions[3]).toBe(11);
    expect(vp.bodies.get("a/i1")!.mesh.positions[3]).toBe(1);
    expect(store.getState().bodyColors).toEqual({ "a/i1": "#c3ccd6", "a/i2": "#c3ccd6", "a/i3": "#ff0000" });
    expect(vp.looks.get("a/i3")).toEqual({ color: "#ff0000" });
    // moving one instance reloads only it, and fetches nothing
    vp.loads = [];
    await loader.loadAssemblyMeshes("a", [instance("i1", "bolt", 0, { definition: "bolt.vtpt" }), instance("i2", "bolt", 20, { definition: "bolt.vtpt" })]);
    expect(vp.loads).toEqual(["a/i2"]);
    expect(fetched).toEqual(["bolt", "nut"]);
    expect(loader.cachedPaths()).toEqual(["bolt"]);
    expect(vp.bodyIds().sort()).toEqual(["a/i1", "a/i2"]);
  });

  it("makes its instances ready in slices, the page having its turns, and they reach the view together", async () => {
    const store = createUiStore();
    const vp = new FakeViewport();
    const clock = new TurnByTurn();
    const loader = new AssemblyMeshLoader({ fetchMesh: async () => fixtureBytes("seams") }, () => vp, store, new BodyPalette(), () => undefined, clock);
    const parts = Array.from({ length: 5 }, (_, i) => instance(`i${i}`, `p${i}`, 10 * i));
    const load = loader.loadAssemblyMeshes("a", parts);
    await new Promise((resolve) => setTimeout(resolve, 0));
    for (let i = 0; i < 3; i++) await clock.turn();
    // Mid-take: the page had its turns, and nothing reached the view yet.
    expect(clock.turns).toHaveLength(1);
    expect(vp.loads).toEqual([]);
    // A newer load of the assembly mid-take cancels this one.
    const newer = loader.loadAssemblyMeshes("a", parts.slice(0, 2));
    await clock.drain();
    expect(await load).toBe(false);
    expect(await newer).toBe(true);
    expect(vp.loads).toEqual(["a/i0", "a/i1"]);
    expect(vp.preparedFor).toEqual([true, true]);
    expect(vp.bodies.get("a/i1")!.mesh.positions[0]).toBe(vp.bodies.get("a/i0")!.mesh.positions[0]! + 10);
  });

  it("reports a bad buffer as a failed reload and changes nothing", async () => {
    const store = createUiStore();
    const vp = new FakeViewport();
    const bad = new AssemblyMeshLoader({ fetchMesh: async () => new ArrayBuffer(40) }, () => vp, store, new BodyPalette());
    expect(await bad.loadAssemblyMeshes("a", [instance("i1", "x", 0)])).toBe(false);
    expect(store.getState().status.message).toBe("Mesh reload failed: KDM: bad magic 0x00000000 (expected 0x314d444b \"KDM1\")");
    expect(vp.bodyIds()).toEqual([]);
  });
});
