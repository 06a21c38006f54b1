// Pure measurements and lookups on a decoded KDM mesh.
import type { KdmMesh } from "./kdm";

export interface Bounds {
  min: [number, number, number];
  max: [number, number, number];
}

export function isFaceRangesSorted(mesh: KdmMesh): boolean {
  for (let i = 1; i < mesh.faceCount; i++) {
    if (mesh.faceRanges[2 * i]! < mesh.faceRanges[2 * (i - 1)]!) return false;
  }
  return true;
}

const contains = (mesh: KdmMesh, face: number, position: number) => {
  const start = mesh.faceRanges[2 * face]!;
  return position >= start && position < start + mesh.faceRanges[2 * face + 1]!;
};

/** Face index of triangle t when face starts ascend; −1 when no face holds it. */
export function findFaceBinary(mesh: KdmMesh, triangle: number): number {
  const position = 3 * triangle;
  let lo = 0;
  let hi = mesh.faceCount - 1;
  let last = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (mesh.faceRanges[2 * mid]! <= position) {
      last = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  for (let f = last; f >= 0; f--) {
    if (contains(mesh, f, position)) return f;
    // An empty face starting exactly here says nothing; any earlier start
    // that does not reach this position ends the search.
    if (mesh.faceRanges[2 * f]! < position) return -1;
  }
  return -1;
}

export function findFaceLinear(mesh: KdmMesh, triangle: number): number {
  const position = 3 * triangle;
  for (let f = 0; f < mesh.faceCount; f++) if (contains(mesh, f, position)) return f;
  return -1;
}

function vertex(mesh: KdmMesh, index: number): [number, number, number] {
  const p = mesh.positions;
  return [p[3 * index]!, p[3 * index + 1]!, p[3 * index + 2]!];
}

export function faceArea(mesh: KdmMesh, face: number): number {
  const start = mesh.faceRanges[2 * face]!;
  const end = start + mesh.faceRanges[2 * face + 1]!;
  let area = 0;
  for (let k = start; k + 2 < end; k += 3) {
    const a = vertex(mesh, mesh.indices[k]!);
    const b = vertex(mesh, mesh.indices[k + 1]!);
    const c = vertex(mesh, mesh.indices[k + 2]!);
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const x = u[1]! * v[2]! - u[2]! * v[1]!;
    const y = u[2]! * v[0]! - u[0]! * v[2]!;
    const z = u[0]! * v[1]! - u[1]! * v[0]!;
    area += 0.5 * Math.hypot(x, y, z);
  }
  return area;
}

function edgePoint(mesh: KdmMesh, point: number): [number, number, number] {
  const e = mesh.edgePoints;
  return [e[3 * point]!, e[3 * point + 1]!, e[3 * point + 2]!];
}

export function edgeLength(mesh: KdmMesh, edge: number): number {
  const start = mesh.edgeRanges[2 * edge]!;
  const count = mesh.edgeRanges[2 * edge + 1]!;
  let length = 0;
  for (let k = start + 1; k < start + count; k++) {
    const a = edgePoint(mesh, k - 1);
    const b = edgePoint(mesh, k);
    length += Math.hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
  }
  return length;
}

export function isEdgeClosed(mesh: KdmMesh, edge: number): boolean {
  const start = mesh.edgeRanges[2 * edge]!;
  const count = mesh.edgeRanges[2 * edge + 1]!;
  if (count < 3) return false;
  const a = edgePoint(mesh, start);
  const b = edgePoint(mesh, start + count - 1);
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// How far a polyline point may stray from the chord and still be on a straight edge: the single-precision
// rounding of the mesh's coordinates (about 6e-8 of their size) with room to spare.
const kStraightSlack = 1e-6;

/**
 * Whether the edge's polyline is one straight segment, so that its length on the display mesh is the edge's
 * own: every point lies on the chord between its ends.
 */
export function isEdgeStraight(mesh: KdmMesh, edge: number): boolean {
  const start = mesh.edgeRanges[2 * edge]!;
  const count = mesh.edgeRanges[2 * edge + 1]!;
  if (!(count >= 2)) return false;
  const a = edgePoint(mesh, start);
  const b = edgePoint(mesh, start + count - 1);
  const d = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const chord = Math.hypot(d[0]!, d[1]!, d[2]!);
  if (!(chord > 0)) return false;
  const slack = kStraightSlack * (chord + Math.max(...a.map(Math.abs), ...b.map(Math.abs)));
  for (let k = start + 1; k < start + count - 1; k++) {
    const p = edgePoint(mesh, k);
    const v = [p[0] - a[0], p[1] - a[1], p[2] - a[2]];
    const t = (v[0]! * d[0]! + v[1]! * d[1]! + v[2]! * d[2]!) / (chord * chord);
    if (!(t >= 0 && t <= 1)) return false;
    if (Math.hypot(v[0]! - t * d[0]!, v[1]! - t * d[1]!, v[2]! - t * d[2]!) > slack) return false;
  }
  return true;
}

/** Signed volume: positive for a closed mesh whose triangles face outward. */
export function meshVolume(mesh: KdmMesh): number {
  let volume = 0;
  for (let k = 0; k + 2 < mesh.indexCount; k += 3) {
    const [ax, ay, az] = vertex(mesh, mesh.indices[k]!);
    const [bx, by, bz] = vertex(mesh, mesh.indices[k + 1]!);
    const [cx, cy, cz] = vertex(mesh, mesh.indices[k + 2]!);
    volume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
  }
  return volume;
}

export function unionBounds(boxes: Bounds[]): Bounds {
  const out: Bounds = { min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
  for (const b of boxes) {
    for (let i = 0; i < 3; i++) {
      out.min[i] = Math.min(out.min[i]!, b.min[i]!);
      out.max[i] = Math.max(out.max[i]!, b.max[i]!);
    }
  }
  return out;
}

export interface TopologyVertices {
  ids: Uint32Array;
  points: Float32Array;
}

/**
 * The model's vertices from the edge polylines' end points. An edge e's start
 * is vertex 2e and its end 2e + 1; coincident ends (within the tolerance)
 * are one vertex named by the smallest id. A closed edge's seam is a vertex
 * only when another end meets it.
 */
export function topologyVertices(mesh: KdmMesh, tolerance?: number): TopologyVertices {
  let tol = tolerance;
  if (tol === undefined) {
    let lo = Infinity;
    let hi = -Infinity;
    for (const c of mesh.edgePoints) {
      if (c < lo) lo = c;
      if (c > hi) hi = c;
    }
    const spread = Number.isFinite(hi - lo) ? hi - lo : 0;
    tol = Math.max(1e-7, 1e-6 * spread);
  }
  interface Stored {
    id: number;
    p: [number, number, number];
    vertex: boolean;
  }
  const grid = new Map<string, Stored[]>();
  const cell = (v: number) => Math.round(v / tol!);
  const stored: Stored[] = [];
  const add = (id: number, p: [number, number, number], isVertex: boolean) => {
    const [cx, cy, cz] = [cell(p[0]), cell(p[1]), cell(p[2])];
    for (let dx = -1; dx <= 1; dx++)
      for (let dy = -1; dy <= 1; dy++)
        for (let dz = -1; dz <= 1; dz++) {
          for (const s of grid.get(`${cx + dx},${cy + dy},${cz + dz}`) ?? []) {
            if (Math.abs(s.p[0] - p[0]) <= tol! && Math.abs(s.p[1] - p[1]) <= tol! && Math.abs(s.p[2] - p[2]) <= tol!) {
              s.id = Math.min(s.id, id);
              s.vertex = true;
              return;
            }
          }
        }
    const s: Stored = { id, p, vertex: isVertex };
    stored.push(s);
    const key = `${cx},${cy},${cz}`;
    const list = grid.get(key);
    if (list) list.push(s);
    else grid.set(key, [s]);
  };
  for (let e = 0; e < mesh.edgeCount; e++) {
    const start = mesh.edgeRanges[2 * e]!;
    const count = mesh.edgeRanges[2 * e + 1]!;
    if (count === 0) continue;
    const edgeId = mesh.edgeIds[e]!;
    if (isEdgeClosed(mesh, e)) {
      add(2 * edgeId, edgePoint(mesh, start), false);
    } else {
      add(2 * edgeId, edgePoint(mesh, start), true);
      if (count > 1) add(2 * edgeId + 1, edgePoint(mesh, start + count - 1), true);
    }
  }
  const vertices = stored.filter((s) => s.vertex).sort((a, b) => a.id - b.id);
  const ids = new Uint32Array(vertices.length);
  const points = new Float32Array(3 * vertices.length);
  vertices.forEach((v, i) => {
    ids[i] = v.id;
    points.set(v.p, 3 * i);
  });
  return { ids, points };
}
