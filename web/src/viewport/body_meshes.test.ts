import { describe, expect, it, vi } from "vitest";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import type { KdmMesh } from "../mesh/kdm";
import { createBodyView } from "./body_meshes";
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
