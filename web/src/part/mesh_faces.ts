// Selection geometry read from the display meshes: an edge's polyline, a
// point on a face, and whether a face is planar (with its normal, centre and
// area), for feature picks and the drag handle.
import type { KdmMesh } from "../mesh/kdm";
import { faceArea } from "../mesh/queries";

export type Vec3 = [number, number, number];

const at = (a: Float32Array, i: number): Vec3 => [a[3 * i]!, a[3 * i + 1]!, a[3 * i + 2]!];
const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

export function edgePolyline(mesh: KdmMesh, edgeId: number): Vec3[] | null {
  const index = mesh.edgeIds.indexOf(edgeId);
  if (index < 0) return null;
  const start = mesh.edgeRanges[2 * index]!;
  const count = mesh.edgeRanges[2 * index + 1]!;
  const out: Vec3[] = [];
  for (let k = start; k < start + count && k < mesh.edgePointCount; k++) out.push(at(mesh.edgePoints, k));
  return out;
}

interface Triangle {
  centroid: Vec3;
  normal: Vec3;
  area: number;
  a: Vec3;
}

function triangles(mesh: KdmMesh, faceIndex: number): Triangle[] {
  const start = mesh.faceRanges[2 * faceIndex]!;
  const end = start + mesh.faceRanges[2 * faceIndex + 1]!;
  const out: Triangle[] = [];
  for (let k = start; k + 2 < end; k += 3) {
    const a = at(mesh.positions, mesh.indices[k]!);
    const b = at(mesh.positions, mesh.indices[k + 1]!);
    const c = at(mesh.positions, mesh.indices[k + 2]!);
    const n = cross(sub(b, a), sub(c, a));
    const len = Math.hypot(...n);
    if (len === 0) continue;
    out.push({ a, normal: [n[0] / len, n[1] / len, n[2] / len], area: len / 2, centroid: [(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3] });
  }
  return out;
}

/** A point on the face: the centroid of its largest triangle. */
export function facePoint(mesh: KdmMesh, faceId: number): Vec3 | null {
  const index = mesh.faceIds.indexOf(faceId);
  if (index < 0) return null;
  const list = triangles(mesh, index);
  if (!list.length) return null;
  return list.reduce((best, t) => (t.area > best.area ? t : best)).centroid;
}

export interface PlanarFaceInfo {
  normal: Vec3;
  point: Vec3;
  center: Vec3;
  area: number;
}

/** The face's plane when every triangle shares one normal, else null. */
export function planarFace(mesh: KdmMesh, faceId: number): PlanarFaceInfo | null {
  const index = mesh.faceIds.indexOf(faceId);
  return index < 0 ? null : planarFaceAt(mesh, index);
}

function planarFaceAt(mesh: KdmMesh, index: number): PlanarFaceInfo | null {
  const list = triangles(mesh, index);
  if (!list.length) return null;
  const n = list[0]!.normal;
  let total = 0;
  const c: Vec3 = [0, 0, 0];
  for (const t of list) {
    if (t.normal[0] * n[0] + t.normal[1] * n[1] + t.normal[2] * n[2] < 1 - 1e-6) return null;
    const off = sub(t.a, list[0]!.a);
    if (Math.abs(off[0] * n[0] + off[1] * n[1] + off[2] * n[2]) > 1e-6 * (1 + Math.hypot(...off))) return null;
    total += t.area;
    for (let i = 0; i < 3; i++) c[i]! += t.centroid[i]! * t.area;
  }
  return { normal: n, point: list[0]!.a, center: [c[0] / total, c[1] / total, c[2] / total], area: faceArea(mesh, index) };
}

export function planarFaces(mesh: KdmMesh): PlanarFaceInfo[] {
  const out: PlanarFaceInfo[] = [];
  for (let i = 0; i < mesh.faceCount; i++) {
    const f = planarFaceAt(mesh, i);
    if (f) out.push(f);
  }
  return out;
}

/** The part controller's selection geometry over the viewport's meshes. */
export function meshSelectionGeometry(getMesh: (bodyKey: string) => KdmMesh | null) {
  return {
    edgePolyline: (key: string, id: number) => {
      const m = getMesh(key);
      return m ? edgePolyline(m, id) : null;
    },
    facePoint: (key: string, id: number) => {
      const m = getMesh(key);
      return m ? facePoint(m, id) : null;
    },
    ids: (key: string, kind: "face" | "edge") => {
      const m = getMesh(key);
      return m ? Array.from(kind === "face" ? m.faceIds : m.edgeIds) : [];
    },
  };
}
