import { describe, expect, it, vi } from "vitest";
import * as THREE from "three";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import { readKdmMesh, type KdmMesh } from "../mesh/kdm";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { createBodyView, meshPreparationSteps, prepareMesh } from "./body_meshes";
import { boxWithEdges, captureEngine } from "./test_meshes";

// Counts the picking hierarchies built, with the real class doing the work.
const built = vi.hoisted(() => ({ count: 0 }));
vi.mock("three-mesh-bvh", async (original) => {
  const real = await original<typeof import("three-mesh-bvh")>();
  class CountedBVH extends real.MeshBVH {
    constructor(...args: ConstructorParameters<typeof real.MeshBVH>) {
      super(...args);
      built.count++;
    }
  }
  return { ...real, MeshBVH: CountedBVH };
});

/** Every segment of the mesh's edge polylines, end to end, as the edge lines must draw them. */
function polylineSegments(mesh: KdmMesh): number[] {
  const out: number[] = [];
  for (let e = 0; e < mesh.edgeCount; e++) {
    const start = mesh.edgeRanges[2 * e]!;
    const count = mesh.edgeRanges[2 * e + 1]!;
    for (let p = start; p + 1 < start + count; p++) out.push(...mesh.edgePoints.subarray(3 * p, 3 * p + 6));
  }
  return out;
}

const cases: Array<[string, KdmMesh]> = [
  ["a box at the origin", boxWithEdges([-10, -10, -10], [10, 10, 10])],
  ["a flat box away from it", boxWithEdges([40, 5, 0], [340, 205, 10])],
  ["a box with one edge of three points", (() => {
    const m = boxWithEdges([0, 0, 0], [5, 6, 7]);
    return { ...m, edgeCount: 1, edgePointCount: 3, edgePoints: Float32Array.from([0, 0, 0, 2, 0, 0, 5, 0, 0]), edgeRanges: Uint32Array.from([0, 3]), edgeIds: Uint32Array.from([101]) };
  })()],
];

describe("a loaded body", () => {
  it.each(cases)("%s draws the mesh's own buffers and every edge segment", (_, mesh) => {
    const v = createBodyView("m/b", mesh, { colour: "#888888", visible: true }, { clipping: [], edgeMaterial: new LineMaterial(), section: null });
    expect(v.geometry.getAttribute("position").array).toBe(mesh.positions);
    expect(v.geometry.getAttribute("normal").array).toBe(mesh.normals);
    expect(v.geometry.getIndex()!.array).toBe(mesh.indices);
    const segments = polylineSegments(mesh);
    expect(Array.from(v.edgeSegments)).toEqual(segments);
    const start = v.edges!.geometry.getAttribute("instanceStart");
    const drawn = Array.from({ length: start.count }, (_, i) => [start.getX(i), start.getY(i), start.getZ(i)]);
    expect(drawn).toEqual(Array.from({ length: segments.length / 6 }, (_, i) => segments.slice(6 * i, 6 * i + 3)));
    // The lines' bounds come from the body's box, not from their points: they must still hold every drawn end
    // (what culling and ray tests rely on), and every segment is drawn.
    const lines = v.edges!.geometry;
    expect(lines.instanceCount).toBe(segments.length / 6);
    const ends = Array.from({ length: segments.length / 3 }, (_, i) => new THREE.Vector3(...segments.slice(3 * i, 3 * i + 3)));
    expect(ends.filter((p) => !lines.boundingBox!.containsPoint(p) || lines.boundingSphere!.distanceToPoint(p) > 1e-9)).toEqual([]);
  });

  it.each(cases)("%s builds its picking hierarchy at the first pick, once, and picks with it", (_, mesh) => {
    const { e } = captureEngine();
    const before = built.count;
    e.loadBody("m/b", mesh);
    e.setView("top", { fit: true, animate: false });
    expect(built.count).toBe(before);
    const box = e.getSceneBox();
    const centre = e.projectToScreen([(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, box.max[2]]);
    e.setSelectionFilter("face");
    expect(e.pick(centre.x, centre.y, 6)).toEqual({ bodyId: "m/b", kind: "face", id: 6 });
    expect(built.count).toBe(before + 1);
    e.pick(centre.x, centre.y, 6);
    expect(built.count).toBe(before + 1);
  });
});

/**
 * A faceted mesh as scans come: `n` triangles in a fan of strips, each its own face (ids counting down, so that the
 * lookups are no identity) with its own three vertices and three edges of two points.
 */
function facetedMesh(n: number): KdmMesh {
  const positions: number[] = [];
  const edgePoints: number[] = [];
  for (let t = 0; t < n; t++) {
    const [x, y] = [t % 50, Math.floor(t / 50)];
    const corners = [[x, y, (t % 7) * 0.1], [x + 1, y, 0], [x, y + 1, 0.5]];
    positions.push(...corners.flat());
    for (let k = 0; k < 3; k++) edgePoints.push(...corners[k]!, ...corners[(k + 1) % 3]!);
  }
  const normals = new Float32Array(positions.length).map((_, i) => (i % 3 === 2 ? 1 : 0));
  return {
    version: 1,
    flags: 0,
    vertexCount: 3 * n,
    indexCount: 3 * n,
    triangleCount: n,
    faceCount: n,
    edgeCount: 3 * n,
    edgePointCount: 6 * n,
    positions: Float32Array.from(positions),
    normals,
    indices: Uint32Array.from({ length: 3 * n }, (_, i) => i),
    faceRanges: Uint32Array.from({ length: 2 * n }, (_, i) => (i % 2 ? 3 : 3 * (i / 2))),
    faceIds: Uint32Array.from({ length: n }, (_, i) => 10 * n - i),
    edgePoints: Float32Array.from(edgePoints),
    edgeRanges: Uint32Array.from({ length: 6 * n }, (_, i) => (i % 2 ? 2 : i)),
    edgeIds: Uint32Array.from({ length: 3 * n }, (_, i) => 7 + 3 * i),
  };
}

const withBadPoints = (() => {
  const m = facetedMesh(300);
  const positions = Float32Array.from(m.positions);
  positions[3 * 40 + 1] = NaN;
  const edgePoints = Float32Array.from(m.edgePoints);
  edgePoints[3 * 500] = Infinity;
  return { ...m, positions, edgePoints };
})();

const preparations: Array<[string, KdmMesh]> = [
  ["a faceted mesh of 600 triangles", facetedMesh(600)],
  ["a faceted mesh with non-finite points", withBadPoints],
  ["a mesh whose faces do not ascend", readKdmMesh(fixtureBytes("tetrahedron_unsorted"))],
  ["an empty mesh", readKdmMesh(fixtureBytes("empty"))],
];

describe("a mesh made ready in steps", () => {
  it.each(preparations)("%s: every step takes at most its items, and the result is the one-go one", (_, mesh) => {
    const whole = prepareMesh(mesh);
    for (const chunk of [1, 7, 256]) {
      const steps = meshPreparationSteps(mesh, chunk);
      let next = steps.next();
      let count = 0;
      for (; !next.done; next = steps.next(), count++) expect(next.value).toBeLessThanOrEqual(chunk);
      expect(next.value).toEqual(whole);
      // Each of the mesh's vertices, edges and faces was a step's item: the work was spread, not done at the end.
      if (chunk === 1) expect(count).toBeGreaterThanOrEqual(mesh.vertexCount + mesh.edgeCount + mesh.faceCount);
    }
  });

  it("the figures are those the view reads in one go, and so is the body the engine draws and picks", () => {
    const mesh = facetedMesh(2000);
    const steps = meshPreparationSteps(mesh, 100);
    let next = steps.next();
    while (!next.done) next = steps.next();
    const prepared = next.value;
    const shared = { clipping: [], edgeMaterial: new LineMaterial(), section: null };
    const oneGo = createBodyView("m/b", mesh, { colour: "#888888", visible: true }, shared);
    const stepped = createBodyView("m/b", mesh, { colour: "#888888", visible: true }, shared, prepared.figures);
    expect(stepped.box).toEqual(oneGo.box);
    expect(stepped.geometry.boundingBox).toEqual(oneGo.geometry.boundingBox);
    expect(stepped.geometry.boundingSphere).toEqual(oneGo.geometry.boundingSphere);
    // three.js's own bounds of the positions, which the view's stand in for.
    const own = oneGo.geometry.clone();
    own.computeBoundingBox();
    own.computeBoundingSphere();
    expect(stepped.geometry.boundingBox).toEqual(own.boundingBox);
    expect(stepped.geometry.boundingSphere!.center).toEqual(own.boundingSphere!.center);
    expect(stepped.geometry.boundingSphere!.radius).toBeCloseTo(own.boundingSphere!.radius, 4);
    expect(Array.from(stepped.edgeSegments)).toEqual(polylineSegments(mesh));
    expect(stepped.faceIndexById).toEqual(oneGo.faceIndexById);
    expect(stepped.edgeIndexById).toEqual(oneGo.edgeIndexById);
    expect(stepped.facesAscend).toBe(oneGo.facesAscend);
    expect(stepped.topology.info({ bodyId: "m/b", kind: "face", id: 10 * 2000 - 1234 })).toEqual(oneGo.topology.info({ bodyId: "m/b", kind: "face", id: 10 * 2000 - 1234 }));

    const engines = [captureEngine().e, captureEngine().e];
    engines[0]!.loadBody("m/t", mesh);
    engines[1]!.loadBody("m/t", mesh, { prepared });
    const seen = engines.map((e) => {
      e.setBodyVisible("m/b", false);
      e.setView("top", { fit: true, animate: false });
      e.setSelectionFilter("face");
      const at = e.projectToScreen([20.25, 10.25, 0.5]);
      return { stats: e.getBodyStats("m/t"), box: e.getSceneBox(), pick: e.pick(at.x, at.y, 2) };
    });
    expect(seen[1]).toEqual(seen[0]);
    expect(seen[0]!.pick).toMatchObject({ bodyId: "m/t", kind: "face" });
  });
});
