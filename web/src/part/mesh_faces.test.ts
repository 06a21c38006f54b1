import { describe, expect, it } from "vitest";
import type { KdmMesh } from "../mesh/kdm";
import { edgePolyline, facePoint, planarFace, planarFaces } from "./mesh_faces";

// A unit square at z = 1 (face id 7, two triangles) and a bent strip (face id 9) that is not planar.
function mesh(): KdmMesh {
  const positions = new Float32Array([0, 0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1]);
  const indices = new Uint32Array([0, 1, 2, 0, 2, 3, 4, 5, 2, 4, 2, 6]);
  const edgePoints = new Float32Array([0, 0, 1, 2, 0, 1, 2, 2, 1]);
  return {
    version: 1, flags: 0, vertexCount: 7, indexCount: 12, triangleCount: 4, faceCount: 2, edgeCount: 1, edgePointCount: 3,
    positions, normals: new Float32Array(21), indices,
    faceRanges: new Uint32Array([0, 6, 6, 6]), faceIds: new Uint32Array([7, 9]),
    edgePoints, edgeRanges: new Uint32Array([0, 3]), edgeIds: new Uint32Array([4]),
  };
}

describe("selection geometry from meshes", () => {
  it("reads an edge's polyline and a point on a face by their ids", () => {
    expect(edgePolyline(mesh(), 4)).toEqual([[0, 0, 1], [2, 0, 1], [2, 2, 1]]);
    expect(edgePolyline(mesh(), 5)).toBeNull();
    const p = facePoint(mesh(), 7)!;
    expect(p[2]).toBeCloseTo(1, 9);
  });
  it("tells planar faces with their normal, centre and area from bent ones", () => {
    expect(planarFace(mesh(), 7)).toEqual({ normal: [0, 0, 1], point: [0, 0, 1], center: [1, 1, 1], area: 4 });
    expect(planarFace(mesh(), 9)).toBeNull();
    expect(planarFaces(mesh())).toHaveLength(1);
  });
});
