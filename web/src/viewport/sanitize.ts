// Non-finite coordinates in a display mesh would poison bounds, picking and
// the GPU buffers. A bad vertex moves to the origin and its triangles collapse
// to a point; an edge with a bad point collapses onto its first finite point.
// Counts and ids are kept, so face ranges, face ids and edge ids still mean
// what they meant.
import { kKdmClosedOutward, type KdmMesh } from "../mesh/kdm";

export interface SanitizeResult {
  mesh: KdmMesh;
  badVertices: number;
  badEdgeNumbers: number;
  droppedTriangles: number;
}

const finite3 = (a: ArrayLike<number>, i: number) =>
  Number.isFinite(a[3 * i]) && Number.isFinite(a[3 * i + 1]) && Number.isFinite(a[3 * i + 2]);

export function sanitizeMesh(mesh: KdmMesh): SanitizeResult {
  // Indexed loops: an iterator over a large mesh's arrays costs a new revision several milliseconds.
  let badPositionNumbers = 0;
  const p = mesh.positions;
  for (let i = 0; i < p.length; i++) if (!Number.isFinite(p[i]!)) badPositionNumbers++;
  let badEdgeNumbers = 0;
  const e = mesh.edgePoints;
  for (let i = 0; i < e.length; i++) if (!Number.isFinite(e[i]!)) badEdgeNumbers++;
  if (badPositionNumbers === 0 && badEdgeNumbers === 0) {
    return { mesh, badVertices: 0, badEdgeNumbers: 0, droppedTriangles: 0 };
  }
  const positions = Float32Array.from(mesh.positions);
  const normals = Float32Array.from(mesh.normals);
  const indices = Uint32Array.from(mesh.indices);
  const edgePoints = Float32Array.from(mesh.edgePoints);
  const bad = new Uint8Array(mesh.vertexCount);
  let badVertices = 0;
  for (let v = 0; v < mesh.vertexCount; v++) {
    if (!finite3(positions, v)) {
      bad[v] = 1;
      badVertices++;
      positions.set([0, 0, 0], 3 * v);
      normals.set([0, 0, 1], 3 * v);
    } else if (!finite3(normals, v)) {
      normals.set([0, 0, 1], 3 * v);
    }
  }
  let droppedTriangles = 0;
  for (let k = 0; k + 2 < indices.length; k += 3) {
    const tri = [indices[k]!, indices[k + 1]!, indices[k + 2]!];
    if (!tri.some((i) => i < bad.length && bad[i] === 1)) continue;
    const keep = tri.find((i) => !(i < bad.length && bad[i] === 1)) ?? tri[0]!;
    indices.set([keep, keep, keep], k);
    droppedTriangles++;
  }
  for (let e = 0; e < mesh.edgeCount; e++) {
    const start = mesh.edgeRanges[2 * e]!;
    const count = mesh.edgeRanges[2 * e + 1]!;
    let hasBad = false;
    let firstGood = -1;
    for (let p = start; p < start + count; p++) {
      if (finite3(edgePoints, p)) {
        if (firstGood < 0) firstGood = p;
      } else {
        hasBad = true;
      }
    }
    if (!hasBad) continue;
    const to = firstGood < 0 ? [0, 0, 0] : [edgePoints[3 * firstGood]!, edgePoints[3 * firstGood + 1]!, edgePoints[3 * firstGood + 2]!];
    for (let p = start; p < start + count; p++) edgePoints.set(to, 3 * p);
  }
  // Collapsed triangles leave holes: the mesh no longer closes, whatever its header said.
  const flags = droppedTriangles > 0 ? mesh.flags & ~kKdmClosedOutward : mesh.flags;
  return { mesh: { ...mesh, flags, positions, normals, indices, edgePoints }, badVertices, badEdgeNumbers, droppedTriangles };
}

export function sanitizeWarning(key: string, r: SanitizeResult): string {
  return `viewer: body ${key}: ${r.badVertices} vertices / ${r.badEdgeNumbers} edge points with non-finite coordinates dropped (${r.droppedTriangles} triangles)`;
}
