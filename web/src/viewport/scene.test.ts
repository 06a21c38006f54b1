import { describe, expect, it } from "vitest";
import { readKdmMesh } from "../mesh/kdm";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { findFaceBinary } from "../mesh/queries";
import { appearanceKey, bumpNoisePixels, materialGroups, planarUVs, resolveLooks } from "./appearance";
import { sanitizeMesh, sanitizeWarning } from "./sanitize";
import { bodyBox, clipPlanes, lightPositions, sphereOfBox } from "./scene_math";

function tetraWith(edit: (m: ReturnType<typeof readKdmMesh>) => void) {
  const m = readKdmMesh(fixtureBytes("tetrahedron").slice(0));
  edit(m);
  return m;
}

describe("mesh sanitising", () => {
  it("uses a clean mesh as it is", () => {
    const m = readKdmMesh(fixtureBytes("tetrahedron"));
    expect(sanitizeMesh(m).mesh).toBe(m);
  });

  it("moves a bad vertex to the origin, collapses its triangles and keeps faces findable", () => {
    const m = tetraWith((m) => {
      m.positions[3 * 3 + 1] = NaN; // vertex 3, used by triangles 1, 2 and 3
      m.normals[3 * 1] = Infinity; // a good vertex with a bad normal
    });
    const r = sanitizeMesh(m);
    expect([r.badVertices, r.badEdgeNumbers, r.droppedTriangles]).toEqual([1, 0, 3]);
    expect(Array.from(r.mesh.positions.subarray(9, 12))).toEqual([0, 0, 0]);
    expect(Array.from(r.mesh.normals.subarray(9, 12))).toEqual([0, 0, 1]);
    expect(Array.from(r.mesh.normals.subarray(3, 6))).toEqual([0, 0, 1]);
    // triangle 1 was (0, 1, 3): collapses to its first good vertex
    expect(Array.from(r.mesh.indices.subarray(3, 6))).toEqual([0, 0, 0]);
    expect(Array.from(r.mesh.indices.subarray(0, 3))).toEqual([0, 2, 1]);
    expect(r.mesh.faceIds[findFaceBinary(r.mesh, 0)]).toBe(10);
    expect(m.positions[10]).toBeNaN(); // the decoded buffer stays untouched
    expect(sanitizeWarning("m/b", r)).toBe(
      "viewer: body m/b: 1 vertices / 0 edge points with non-finite coordinates dropped (3 triangles)",
    );
  });

  it("collapses an edge with an infinite point onto its first finite point", () => {
    const r = sanitizeMesh(tetraWith((m) => {
      m.edgePoints[3 * 1] = Infinity; // edge 0's second point
      m.edgePoints[3 * 2 + 2] = -Infinity; // edge 1's first point
      m.edgePoints[3 * 3 + 2] = NaN; // and its second: nothing finite left
    }));
    expect(r.badEdgeNumbers).toBe(3);
    expect(Array.from(r.mesh.edgePoints.subarray(0, 6))).toEqual([0, 0, 0, 0, 0, 0]);
    expect(Array.from(r.mesh.edgePoints.subarray(6, 12))).toEqual([0, 0, 0, 0, 0, 0]);
    expect(Array.from(r.mesh.edgePoints.subarray(12, 18))).toEqual([0, 0, 0, 0, 0, 1]);
  });
});

describe("looks", () => {
  const red = { color: "#ff0000", metalness: 0.2 };
  const blue = { color: "#0000ff" };

  it("keys looks by their fields in order, absent ones empty", () => {
    expect(appearanceKey(red)).toBe("#ff0000|0.2||||||");
    expect(appearanceKey({ ...red, finish: "textured", opacity: 1 })).toBe("#ff0000|0.2||||1||textured");
  });

  it("merges touching faces of one look into one group and leaves others on the base look", () => {
    const { looks, lookOfFaceId } = resolveLooks(blue, [{ faceIds: [10, 11], appearance: red }, { faceIds: [13], appearance: { ...red } }]);
    expect(looks.length).toBe(2);
    const faceIds = [10, 11, 12, 13];
    const ranges = [0, 3, 3, 3, 6, 3, 9, 3];
    const groups = materialGroups(ranges, 4, (f) => lookOfFaceId.get(faceIds[f]!) ?? 0);
    expect(groups).toEqual([
      { start: 0, count: 6, look: 1 },
      { start: 6, count: 3, look: 0 },
      { start: 9, count: 3, look: 1 },
    ]);
  });

  it("sorts unordered ranges and skips empty faces before merging", () => {
    expect(materialGroups([6, 3, 0, 3, 3, 0, 3, 3], 4, () => 0)).toEqual([{ start: 0, count: 9, look: 0 }]);
  });

  it("projects texture coordinates away from the dominant normal axis", () => {
    const uv = planarUVs([8, 16, 24, 8, 16, 24, 8, 16, 24], [1, 1, 0, 0, 1, 1, 0, 0, -2], 3);
    expect(Array.from(uv)).toEqual([2, 3, 1, 3, 1, 2]);
  });

  it("makes the same noise texture every time from the fixed seed", () => {
    const a = bumpNoisePixels();
    expect(a.length).toBe(128 * 128 * 4);
    expect(Array.from(a.subarray(0, 8))).toEqual(Array.from(bumpNoisePixels().subarray(0, 8)));
    const greys = Array.from({ length: 128 * 128 }, (_, i) => a[4 * i]!);
    expect(Math.min(...greys)).toBeGreaterThanOrEqual(110);
    expect(Math.max(...greys)).toBeLessThanOrEqual(200);
    // first value: state = 3107613 × 1664525 + 1013904223 mod 2^32
    const state = Number((3107613n * 1664525n + 1013904223n) % 4294967296n);
    expect(greys[0]).toBe(110 + Math.round((state / 4294967295) * 90));
  });
});

describe("scene placement", () => {
  it("clips around the scene sphere, keeping the perspective near plane positive", () => {
    const s = { center: [0, 0, 0] as [number, number, number], radius: 10 };
    expect(clipPlanes(s, [0, 0, 100], [0, 0, -1], false)).toEqual({ near: 100 - 10.501, far: 100 + 10.501 });
    const p = clipPlanes(s, [0, 0, 5], [0, 0, -1], true);
    expect(p.far).toBeCloseTo(15.501, 9);
    expect(p.near).toBeCloseTo(15.501 / 5000, 12);
    expect(clipPlanes({ center: [0, 0, 0], radius: NaN }, [0, 0, 100], [0, 0, -1], false).far).toBeCloseTo(100 + 1.05 * 87 + 0.001, 9);
  });

  it("places key and fill lights from the camera axes, at least 200 away", () => {
    const l = lightPositions([1, 2, 3], [1, 0, 0], [0, 1, 0], [0, 0, 1], 10);
    expect(l.key).toEqual([1 - 70, 2 + 120, 3 + 200]);
    expect(l.fill).toEqual([1 + 160, 2 - 100, 3 + 100]);
  });

  it("grows the vertex box by finite edge points and empties a non-finite one", () => {
    expect(bodyBox([0, 0, 0, 1, 1, 1], [2, 0, 0, NaN, 5, 5])).toEqual({ min: [0, 0, 0], max: [2, 1, 1] });
    expect(bodyBox([0, 0, 0, Infinity, 1, 1], [])).toEqual({ min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] });
    expect(sphereOfBox({ min: [0, 0, 0], max: [2, 2, 1] })).toEqual({ center: [1, 1, 0.5], radius: 1.5 });
  });
});
