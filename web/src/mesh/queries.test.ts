import { describe, expect, it } from "vitest";
import { readKdmMesh, type KdmMesh } from "./kdm";
import { fixtureBytes } from "./kdm_fixtures";
import {
  edgeLength,
  faceArea,
  findFaceBinary,
  findFaceLinear,
  isEdgeClosed,
  isFaceRangesSorted,
  meshVolume,
  topologyVertices,
  unionBounds,
} from "./queries";

const tetra = readKdmMesh(fixtureBytes("tetrahedron"));
const unsorted = readKdmMesh(fixtureBytes("tetrahedron_unsorted"));
const seams = readKdmMesh(fixtureBytes("seams"));

/** A mesh with only face ranges, for lookups. */
function ranges(pairs: number[]): KdmMesh {
  const m = readKdmMesh(fixtureBytes("empty"));
  return { ...m, faceCount: pairs.length / 2, faceRanges: Uint32Array.from(pairs) };
}

describe("face of a triangle", () => {
  it("finds every triangle's face whether or not the faces are in index order", () => {
    expect(isFaceRangesSorted(tetra)).toBe(true);
    expect(isFaceRangesSorted(unsorted)).toBe(false);
    for (let t = 0; t < 4; t++) {
      expect(findFaceBinary(tetra, t)).toBe(t);
      expect(tetra.faceIds[findFaceBinary(tetra, t)]).toBe(unsorted.faceIds[findFaceLinear(unsorted, t)]);
    }
  });

  it.each([
    { what: "an empty face at the position is skipped", pairs: [0, 3, 3, 0, 3, 3], t: 1, face: 2 },
    { what: "an empty face before a hit is passed over backwards", pairs: [0, 6, 6, 0], t: 1, face: 0 },
    { what: "a gap between faces is no face", pairs: [0, 3, 9, 3], t: 2, face: -1 },
    { what: "a triangle past every face is no face", pairs: [0, 3], t: 5, face: -1 },
  ])("$what", ({ pairs, t, face }) => {
    const m = ranges(pairs);
    expect(findFaceBinary(m, t)).toBe(face);
    expect(findFaceLinear(m, t)).toBe(face);
  });
});

describe("sizes", () => {
  it("measures faces, edges and the enclosed volume", () => {
    expect(faceArea(tetra, 0)).toBeCloseTo(0.5, 12);
    const slanted = [1, 2, 3].map((f) => faceArea(tetra, f));
    expect(slanted[2]).toBeCloseTo(Math.sqrt(3) / 2, 6);
    expect(edgeLength(tetra, 3)).toBeCloseTo(Math.SQRT2, 6);
    expect(meshVolume(tetra)).toBeCloseTo(1 / 6, 7);
    expect(meshVolume(readKdmMesh(fixtureBytes("empty")))).toBe(0);
  });

  it("calls an edge closed only with three or more points ending where it began", () => {
    expect([0, 6].map((e) => isEdgeClosed(tetra, e))).toEqual([false, true]);
    expect([0, 1].map((e) => isEdgeClosed(seams, e))).toEqual([true, true]);
  });

  it("unites boxes component by component", () => {
    expect(
      unionBounds([
        { min: [0, -1, 2], max: [1, 0, 3] },
        { min: [-2, 0, 5], max: [0, 4, 6] },
      ]),
    ).toEqual({ min: [-2, -1, 2], max: [1, 4, 6] });
  });
});

describe("topological vertices", () => {
  it("merges coincident seams of closed edges under the smaller id", () => {
    // edges with ids 9 and 3 both close at (1, 0, 0): one vertex, id 2 × 3
    const v = topologyVertices(seams);
    expect(Array.from(v.ids)).toEqual([6]);
    expect(Array.from(v.points)).toEqual([1, 0, 0]);
  });

  it("gives no vertex for a lone closed edge and merges straight edges' ends", () => {
    const v = topologyVertices(tetra);
    // the four corners; the loop (id 7) has its seam alone
    expect(Array.from(v.ids)).toEqual([2, 3, 5, 7]);
    expect(Array.from(v.points)).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]);
  });

  it("matches within the given tolerance and not beyond it", () => {
    const m = readKdmMesh(fixtureBytes("tetrahedron"));
    const moved = { ...m, edgePoints: Float32Array.from(m.edgePoints) };
    moved.edgePoints[3 * 3] = 0.01; // second edge's start drifts off the origin
    expect(topologyVertices(moved, 0.02).ids.length).toBe(4);
    expect(topologyVertices(moved, 0.001).ids.length).toBe(5);
  });
});
