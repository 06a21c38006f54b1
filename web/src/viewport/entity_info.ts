// Facts about one face, edge, vertex or body read from its display mesh:
// what the measurement panels, the selection answers and framing ask for.
import type { KdmMesh } from "../mesh/kdm";
import { edgeLength, faceArea, isEdgeClosed, topologyVertices, type TopologyVertices } from "../mesh/queries";
import type { EntityRef } from "../store/ui_store";
import type { Box, Vec3 } from "./scene_math";

export interface EntityInfo {
  ref: EntityRef;
  index: number;
  triangleCount?: number;
  area?: number;
  length?: number;
  pointCount?: number;
  closed?: boolean;
  point?: Vec3;
}

/** The lookups of one body that entity queries need, built once per mesh. */
export class BodyTopology {
  private vertices: TopologyVertices | null = null;
  private vertexIndex: Map<number, number> | null = null;
  readonly faceIndexById: Map<number, number>;
  readonly edgeIndexById: Map<number, number>;

  /** The lookups by id may come ready-made: a view reads them off its mesh ahead, in steps. */
  constructor(
    readonly mesh: KdmMesh,
    lookups?: { faceIndexById: Map<number, number>; edgeIndexById: Map<number, number> },
  ) {
    this.faceIndexById = lookups?.faceIndexById ?? new Map(Array.from(mesh.faceIds, (id, i) => [id, i]));
    this.edgeIndexById = lookups?.edgeIndexById ?? new Map(Array.from(mesh.edgeIds, (id, i) => [id, i]));
  }

  topologyVertices(): TopologyVertices {
    if (!this.vertices) {
      this.vertices = topologyVertices(this.mesh);
      this.vertexIndex = new Map(Array.from(this.vertices.ids, (id, i) => [id, i]));
    }
    return this.vertices;
  }

  vertexIndexOf(id: number): number | undefined {
    this.topologyVertices();
    return this.vertexIndex!.get(id);
  }

  /** Whether the reference names something of this mesh. */
  has(ref: EntityRef): boolean {
    if (ref.kind === "body") return true;
    if (typeof ref.id !== "number") return false;
    if (ref.kind === "face") return this.faceIndexById.has(ref.id);
    if (ref.kind === "edge") return this.edgeIndexById.has(ref.id);
    return this.vertexIndexOf(ref.id) !== undefined;
  }

  vertexPoint(id: number): Vec3 | null {
    const i = this.vertexIndexOf(id);
    if (i === undefined) return null;
    const p = this.vertices!.points;
    return [p[3 * i]!, p[3 * i + 1]!, p[3 * i + 2]!];
  }

  edgePolyline(id: number): Vec3[] | null {
    const e = this.edgeIndexById.get(id);
    if (e === undefined) return null;
    const start = this.mesh.edgeRanges[2 * e]!;
    const count = this.mesh.edgeRanges[2 * e + 1]!;
    const p = this.mesh.edgePoints;
    const out: Vec3[] = [];
    for (let k = start; k < start + count; k++) out.push([p[3 * k]!, p[3 * k + 1]!, p[3 * k + 2]!]);
    return out;
  }

  /** Vertex indices used by a face's triangles, each once. */
  faceVertexIndices(face: number): number[] {
    const start = this.mesh.faceRanges[2 * face]!;
    const count = this.mesh.faceRanges[2 * face + 1]!;
    const seen = new Set<number>();
    for (let k = start; k < start + count; k++) seen.add(this.mesh.indices[k]!);
    return [...seen];
  }

  info(ref: EntityRef): EntityInfo | null {
    const m = this.mesh;
    if (ref.kind === "body") {
      let area = 0;
      for (let f = 0; f < m.faceCount; f++) area += faceArea(m, f);
      return { ref, index: -1, triangleCount: m.triangleCount, area };
    }
    if (typeof ref.id !== "number") return null;
    if (ref.kind === "face") {
      const f = this.faceIndexById.get(ref.id);
      if (f === undefined) return null;
      return { ref, index: f, triangleCount: Math.floor(m.faceRanges[2 * f + 1]! / 3), area: faceArea(m, f) };
    }
    if (ref.kind === "edge") {
      const e = this.edgeIndexById.get(ref.id);
      if (e === undefined) return null;
      return { ref, index: e, length: edgeLength(m, e), pointCount: m.edgeRanges[2 * e + 1]!, closed: isEdgeClosed(m, e) };
    }
    const i = this.vertexIndexOf(ref.id);
    if (i === undefined) return null;
    return { ref, index: i, point: this.vertexPoint(ref.id)! };
  }

  /** Centroid and unit normal of the face's largest triangle; planar when every other triangle agrees. */
  faceSample(id: number): { point: Vec3; normal: Vec3; planar: boolean } | null {
    const f = this.faceIndexById.get(id);
    if (f === undefined) return null;
    const m = this.mesh;
    const start = m.faceRanges[2 * f]!;
    const end = start + m.faceRanges[2 * f + 1]!;
    const normals: Array<{ n: Vec3; area: number; c: Vec3 }> = [];
    for (let k = start; k + 2 < end; k += 3) {
      const a = this.position(m.indices[k]!);
      const b = this.position(m.indices[k + 1]!);
      const c = this.position(m.indices[k + 2]!);
      const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
      const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
      const n: Vec3 = [u[1]! * v[2]! - u[2]! * v[1]!, u[2]! * v[0]! - u[0]! * v[2]!, u[0]! * v[1]! - u[1]! * v[0]!];
      const len = Math.hypot(...n);
      if (!(len > 0)) continue;
      normals.push({ n: [n[0] / len, n[1] / len, n[2] / len], area: len / 2, c: [(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3] });
    }
    if (normals.length === 0) return null;
    const best = normals.reduce((x, y) => (y.area > x.area ? y : x));
    const planar = normals.every((t) => t.n[0] * best.n[0] + t.n[1] * best.n[1] + t.n[2] * best.n[2] >= 0.9995);
    return { point: best.c, normal: best.n, planar };
  }

  position(i: number): Vec3 {
    const p = this.mesh.positions;
    return [p[3 * i]!, p[3 * i + 1]!, p[3 * i + 2]!];
  }

  /** The points that bound a reference (in the body's own space). */
  points(ref: EntityRef): Vec3[] {
    if (ref.kind === "body") {
      const out: Vec3[] = [];
      for (let i = 0; i < this.mesh.vertexCount; i++) out.push(this.position(i));
      return out;
    }
    if (typeof ref.id !== "number") return [];
    if (ref.kind === "face") {
      const f = this.faceIndexById.get(ref.id);
      return f === undefined ? [] : this.faceVertexIndices(f).map((i) => this.position(i));
    }
    if (ref.kind === "edge") return this.edgePolyline(ref.id) ?? [];
    const p = this.vertexPoint(ref.id);
    return p ? [p] : [];
  }
}

/** The box around a list of points, or null without any finite one. */
export function boxOfPoints(points: Iterable<Vec3>): Box | null {
  const min: Vec3 = [Infinity, Infinity, Infinity];
  const max: Vec3 = [-Infinity, -Infinity, -Infinity];
  let any = false;
  for (const p of points) {
    if (!p.every(Number.isFinite)) continue;
    any = true;
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k]!, p[k]!);
      max[k] = Math.max(max[k]!, p[k]!);
    }
  }
  return any ? { min, max } : null;
}
