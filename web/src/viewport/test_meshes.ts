// Display meshes made in code for the viewport's tests: a box whose faces
// and edges carry known ids.
import { boxMesh } from "../check/mesh_builders";
import type { KdmMesh } from "../mesh/kdm";

type V3 = [number, number, number];

/** A box with face ids 1 … 6 (−x, +x, −y, +y, −z, +z) and its twelve edges, ids 101 … 112. */
export function boxWithEdges(min: V3, max: V3): KdmMesh {
  const mesh = boxMesh(min, max);
  const corner = (i: number): V3 => [i & 1 ? max[0] : min[0], i & 2 ? max[1] : min[1], i & 4 ? max[2] : min[2]];
  const pairs: Array<[number, number]> = [];
  for (let a = 0; a < 8; a++) for (const bit of [1, 2, 4]) if (!(a & bit)) pairs.push([a, a | bit]);
  const points: number[] = [];
  const ranges: number[] = [];
  pairs.forEach(([a, b], i) => {
    ranges.push(2 * i, 2);
    points.push(...corner(a), ...corner(b));
  });
  return {
    ...mesh,
    edgeCount: pairs.length,
    edgePointCount: points.length / 3,
    edgePoints: Float32Array.from(points),
    edgeRanges: Uint32Array.from(ranges),
    edgeIds: Uint32Array.from(pairs.map((_, i) => 101 + i)),
  };
}
