// Scene queries of picking: what lies under a screen point or inside a
// screen rectangle, given the bodies as the engine shows them. Faces come
// from ray casts against each body's bounding-volume hierarchy; edges and
// vertices from their points projected to the screen, cached per camera
// stamp.
import * as THREE from "three";
import type { MeshBVH } from "three-mesh-bvh";
import { findFaceBinary, findFaceLinear } from "../mesh/queries";
import type { EntityRef } from "../store/ui_store";
import type { BodyTopology } from "./entity_info";
import { keptBySection, type Section } from "./overlay_math";
import type { Vec3 } from "./scene_math";
import {
  asBody,
  inRect,
  kEdgePickTolerance,
  normRect,
  orderCandidates,
  pickChannels,
  rescueOffsets,
  segmentDistance,
  segmentMeetsRect,
  triangleTouchesRect,
  uniqueRefs,
  type DepthCandidate,
  type Point2,
  type Rect,
  type RectStyle,
  type SelectionFilter,
} from "./selection";

export interface PickBody {
  key: string;
  topology: BodyTopology;
  visible: boolean;
  matrixWorld: THREE.Matrix4;
  bvh: MeshBVH | null;
  facesAscend: boolean;
}

export interface PickView {
  camera: THREE.Camera;
  width: number;
  height: number;
  mode: string;
  filter: SelectionFilter;
  section: Section | null;
  sceneRadius: number;
  /** World size of one pixel at a depth along the view. */
  pixelSize(depth?: number): number;
  /** Changes whenever the camera, bodies, visibility, transforms, section or display mode change. */
  stamp: number;
}

export interface PickHit {
  ref: EntityRef;
  point: Vec3;
}

interface ScreenPoint {
  x: number;
  y: number;
  /** NDC depth: inside the depth range when within −1 … 1. */
  z: number;
  world: Vec3;
}

interface FaceHit {
  body: PickBody;
  face: number;
  distance: number;
  point: Vec3;
}

export class Picker {
  private edgeCache: { stamp: number; bodies: Map<string, ScreenPoint[][]> } | null = null;

  constructor(private readonly view: () => PickView, private readonly bodies: () => Iterable<PickBody>) {}

  private visibleBodies(): PickBody[] {
    return [...this.bodies()].filter((b) => b.visible);
  }

  /** Projects a body-space point through the body's placement to the screen. */
  project(body: PickBody, p: Vec3, v = this.view()): ScreenPoint {
    const w = new THREE.Vector3(...p).applyMatrix4(body.matrixWorld);
    const world = w.toArray() as Vec3;
    w.project(v.camera);
    return { x: ((w.x + 1) / 2) * v.width, y: ((1 - w.y) / 2) * v.height, z: w.z, world };
  }

  ray(x: number, y: number, v = this.view()): THREE.Ray {
    const rc = new THREE.Raycaster();
    rc.setFromCamera(new THREE.Vector2((x / v.width) * 2 - 1, 1 - (y / v.height) * 2), v.camera);
    return rc.ray.clone();
  }

  private depthOf(ray: THREE.Ray, p: Vec3): number {
    return new THREE.Vector3(...p).sub(ray.origin).dot(ray.direction);
  }

  private faceHits(ray: THREE.Ray, all: boolean, v: PickView): FaceHit[] {
    const out: FaceHit[] = [];
    for (const body of this.visibleBodies()) {
      if (!body.bvh) continue;
      const inverse = body.matrixWorld.clone().invert();
      const local = ray.clone().applyMatrix4(inverse);
      const needAll = all || v.section !== null;
      const hits = needAll ? body.bvh.raycast(local, THREE.DoubleSide) : [body.bvh.raycastFirst(local, THREE.DoubleSide)].filter((h) => h !== null);
      for (const h of hits) {
        if (!h || h.faceIndex === undefined || h.faceIndex === null) continue;
        const world = h.point.clone().applyMatrix4(body.matrixWorld).toArray() as Vec3;
        if (!keptBySection(v.section, world)) continue;
        const mesh = body.topology.mesh;
        const face = body.facesAscend ? findFaceBinary(mesh, h.faceIndex) : findFaceLinear(mesh, h.faceIndex);
        if (face < 0) continue;
        out.push({ body, face, distance: this.depthOf(ray, world), point: world });
      }
    }
    out.sort((a, b) => a.distance - b.distance);
    if (all) return out;
    return out.slice(0, 1);
  }

  private faceRef(h: FaceHit): EntityRef {
    return { bodyId: h.body.key, kind: "face", id: h.body.topology.mesh.faceIds[h.face]! };
  }

  private vertexCandidates(x: number, y: number, t: number, ray: THREE.Ray, v: PickView) {
    const out: Array<{ ref: EntityRef; screen: number; depth: number; point: Vec3 }> = [];
    for (const body of this.visibleBodies()) {
      const tv = body.topology.topologyVertices();
      for (let i = 0; i < tv.ids.length; i++) {
        const sp = this.project(body, [tv.points[3 * i]!, tv.points[3 * i + 1]!, tv.points[3 * i + 2]!], v);
        if (sp.z < -1 || sp.z > 1 || !keptBySection(v.section, sp.world)) continue;
        const d = Math.hypot(sp.x - x, sp.y - y);
        if (d > t) continue;
        out.push({ ref: { bodyId: body.key, kind: "vertex", id: tv.ids[i]! }, screen: d, depth: this.depthOf(ray, sp.world), point: sp.world });
      }
    }
    return out.sort((a, b) => a.screen - b.screen);
  }

  /** Every body's edge polylines on screen, rebuilt only when the stamp moves. */
  projectedEdges(v = this.view()): Map<string, ScreenPoint[][]> {
    if (this.edgeCache && this.edgeCache.stamp === v.stamp) return this.edgeCache.bodies;
    const bodies = new Map<string, ScreenPoint[][]>();
    for (const body of this.bodies()) {
      const m = body.topology.mesh;
      const lines: ScreenPoint[][] = [];
      for (let e = 0; e < m.edgeCount; e++) {
        const start = m.edgeRanges[2 * e]!;
        const count = m.edgeRanges[2 * e + 1]!;
        const line: ScreenPoint[] = [];
        for (let k = start; k < start + count; k++) line.push(this.project(body, [m.edgePoints[3 * k]!, m.edgePoints[3 * k + 1]!, m.edgePoints[3 * k + 2]!], v));
        lines.push(line);
      }
      bodies.set(body.key, lines);
    }
    this.edgeCache = { stamp: v.stamp, bodies };
    return bodies;
  }

  private edgeCandidates(x: number, y: number, t: number, ray: THREE.Ray, v: PickView) {
    const out: Array<{ ref: EntityRef; screen: number; depth: number; point: Vec3 }> = [];
    const projected = this.projectedEdges(v);
    for (const body of this.visibleBodies()) {
      const lines = projected.get(body.key) ?? [];
      lines.forEach((line, e) => {
        let best: { d: number; point: Vec3 } | null = null;
        for (let k = 0; k + 1 < line.length; k++) {
          const a = line[k]!;
          const b = line[k + 1]!;
          if (Math.min(a.x, b.x) - t > x || Math.max(a.x, b.x) + t < x || Math.min(a.y, b.y) - t > y || Math.max(a.y, b.y) + t < y) continue;
          if (a.z < -1 || a.z > 1 || b.z < -1 || b.z > 1) continue;
          const { distance, t: s } = segmentDistance([x, y], [a.x, a.y], [b.x, b.y]);
          if (!best || distance < best.d) {
            const point: Vec3 = [a.world[0] + s * (b.world[0] - a.world[0]), a.world[1] + s * (b.world[1] - a.world[1]), a.world[2] + s * (b.world[2] - a.world[2])];
            best = { d: distance, point };
          }
        }
        if (best && best.d <= t) {
          out.push({ ref: { bodyId: body.key, kind: "edge", id: body.topology.mesh.edgeIds[e]! }, screen: best.d, depth: this.depthOf(ray, best.point), point: best.point });
        }
      });
    }
    return out.sort((a, b) => a.screen - b.screen);
  }

  private slack(t: number, faceDistance: number | null, v: PickView, k: number): number {
    const px = v.pixelSize(faceDistance ?? undefined);
    return Math.max(k * t * px, 0.001 * v.sceneRadius);
  }

  /** The one reference under (x, y), with the point it was hit at. */
  pickHit(x: number, y: number, t: number): PickHit | null {
    const v = this.view();
    const ch = pickChannels(v.filter, v.mode);
    const ray = this.ray(x, y, v);
    const wire = v.mode === "wireframe";
    const hit = wire ? null : this.faceHits(ray, false, v)[0] ?? null;
    const s = this.slack(t, hit?.distance ?? null, v, 4);
    const inFront = (depth: number) => !hit || wire || depth <= hit.distance + s;
    if (ch.vertices) {
      const vertex = this.vertexCandidates(x, y, t, ray, v).find((c) => inFront(c.depth));
      if (vertex) return { ref: vertex.ref, point: vertex.point };
      if (v.filter === "vertex") return null;
    }
    if (ch.edges) {
      const edge = this.edgeCandidates(x, y, t, ray, v).find((c) => keptBySection(v.section, c.point) && inFront(c.depth));
      if (edge) return { ref: edge.ref, point: edge.point };
    }
    if (v.filter === "edge" || v.filter === "vertex") return null;
    let face = hit;
    if (!face && t > kEdgePickTolerance && !wire) {
      for (const [dx, dy] of rescueOffsets(t)) {
        face = this.faceHits(this.ray(x + dx, y + dy, v), false, v)[0] ?? null;
        if (face) break;
      }
    }
    return face ? { ref: this.faceRef(face), point: face.point } : null;
  }

  pick(x: number, y: number, t: number): EntityRef | null {
    return this.pickHit(x, y, t)?.ref ?? null;
  }

  /** Every reference under the point, nearest first, for "select other". */
  pickAll(x: number, y: number, t: number): EntityRef[] {
    const v = this.view();
    const ray = this.ray(x, y, v);
    const wire = v.mode === "wireframe";
    const vertices: DepthCandidate[] =
      v.filter === "vertex" || (v.filter === "any" && v.mode !== "shaded") ? this.vertexCandidates(x, y, t, ray, v).map((c) => ({ ref: c.ref, depth: c.depth })) : [];
    const faces: DepthCandidate[] =
      wire || v.filter === "edge" || v.filter === "vertex" ? [] : this.faceHits(ray, true, v).map((h) => ({ ref: this.faceRef(h), depth: h.distance }));
    const edges: DepthCandidate[] =
      v.mode === "shaded" || v.filter === "face" || v.filter === "vertex"
        ? []
        : this.edgeCandidates(x, y, t, ray, v)
            .filter((c) => keptBySection(v.section, c.point))
            .map((c) => ({ ref: c.ref, depth: c.depth }));
    const first = faces[0]?.depth ?? null;
    return orderCandidates(vertices, faces, edges, this.slack(t, first, v, 1), v.filter);
  }

  /** The first kept face point under the pointer on a visible body, or null. */
  facePointAt(x: number, y: number): { key: string; point: Vec3; faceId: number } | null {
    const v = this.view();
    const hit = this.faceHits(this.ray(x, y, v), false, v)[0];
    return hit ? { key: hit.body.key, point: hit.point, faceId: hit.body.topology.mesh.faceIds[hit.face]! } : null;
  }

  /** The visible body whose face is under the point, or null. */
  bodyAt(x: number, y: number): string | null {
    const v = this.view();
    return this.faceHits(this.ray(x, y, v), false, { ...v, section: v.section })[0]?.body.key ?? null;
  }

  /** The surface point under the pointer with its triangle's corners and barycentric weights. */
  sampleSurface(x: number, y: number): { key: string; point: Vec3; corners: [number, number, number]; weights: [number, number, number] } | null {
    const v = this.view();
    const ray = this.ray(x, y, v);
    let best: { key: string; point: Vec3; corners: [number, number, number]; weights: [number, number, number]; d: number } | null = null;
    for (const body of this.visibleBodies()) {
      if (!body.bvh) continue;
      const local = ray.clone().applyMatrix4(body.matrixWorld.clone().invert());
      for (const h of body.bvh.raycast(local, THREE.DoubleSide)) {
        if (h.faceIndex === undefined || h.faceIndex === null) continue;
        const world = h.point.clone().applyMatrix4(body.matrixWorld).toArray() as Vec3;
        if (!keptBySection(v.section, world)) continue;
        const d = this.depthOf(ray, world);
        if (best && d >= best.d) continue;
        const m = body.topology.mesh;
        const corners = [m.indices[3 * h.faceIndex]!, m.indices[3 * h.faceIndex + 1]!, m.indices[3 * h.faceIndex + 2]!] as [number, number, number];
        const [a, b, c] = corners.map((i) => new THREE.Vector3(...body.topology.position(i)));
        const bary = new THREE.Triangle(a, b, c).getBarycoord(h.point, new THREE.Vector3());
        if (!bary) continue;
        best = { key: body.key, point: world, corners, weights: [bary.x, bary.y, bary.z], d };
      }
    }
    if (!best) return null;
    const { d: _d, ...out } = best;
    void _d;
    return out;
  }

  /** Keys of the hidden bodies whose faces lie under the point. */
  hiddenBodiesAt(x: number, y: number): string[] {
    const v = this.view();
    const ray = this.ray(x, y, v);
    const out: string[] = [];
    for (const body of this.bodies()) {
      if (body.visible || !body.bvh) continue;
      const local = ray.clone().applyMatrix4(body.matrixWorld.clone().invert());
      if (body.bvh.raycastFirst(local, THREE.DoubleSide)) out.push(body.key);
    }
    return out;
  }

  /** References found by a rectangle in window or crossing style. */
  selectInRect(rect: Rect, style: RectStyle): EntityRef[] {
    const v = this.view();
    const r = normRect(rect);
    const wire = v.mode === "wireframe";
    const testFaces = (v.filter === "any" || v.filter === "face" || v.filter === "body") && !wire;
    const testEdges = (v.filter === "any" || v.filter === "edge" || v.filter === "body") && v.mode !== "shaded";
    const found: Array<{ ref: EntityRef; sample: Vec3 | null }> = [];
    const projectedEdges = testEdges ? this.projectedEdges(v) : null;
    for (const body of this.visibleBodies()) {
      const m = body.topology.mesh;
      const bodyFound: Array<{ ref: EntityRef; sample: Vec3 | null }> = [];
      let tested = 0;
      let allInside = true;
      let anyTouch = false;
      if (testFaces) {
        const screen: Array<ScreenPoint | null> = [];
        for (let i = 0; i < m.vertexCount; i++) {
          const sp = this.project(body, body.topology.position(i), v);
          screen.push(sp.z < -1 || sp.z > 1 || !keptBySection(v.section, sp.world) ? null : sp);
        }
        for (let f = 0; f < m.faceCount; f++) {
          const start = m.faceRanges[2 * f]!;
          const end = start + m.faceRanges[2 * f + 1]!;
          if (end <= start) continue;
          tested++;
          let hit: boolean;
          if (style === "window") {
            hit = true;
            for (let k = start; k < end && hit; k++) {
              const p = screen[m.indices[k]!];
              hit = !!p && inRect(r, [p.x, p.y]);
            }
          } else {
            hit = false;
            for (let k = start; k + 2 < end && !hit; k += 3) {
              const a = screen[m.indices[k]!];
              const b = screen[m.indices[k + 1]!];
              const c = screen[m.indices[k + 2]!];
              if (a && b && c) hit = triangleTouchesRect(r, [a.x, a.y], [b.x, b.y], [c.x, c.y]);
            }
          }
          if (hit) {
            anyTouch = true;
            const sample = body.topology.faceSample(m.faceIds[f]!);
            bodyFound.push({ ref: { bodyId: body.key, kind: "face", id: m.faceIds[f]! }, sample: sample ? this.worldOf(body, sample.point) : null });
          } else allInside = false;
        }
      }
      if (projectedEdges) {
        const lines = projectedEdges.get(body.key) ?? [];
        lines.forEach((line, e) => {
          if (line.length === 0) return;
          tested++;
          const valid = (p: ScreenPoint) => p.z >= -1 && p.z <= 1 && keptBySection(v.section, p.world);
          let hit: boolean;
          if (style === "window") hit = line.every((p) => valid(p) && inRect(r, [p.x, p.y]));
          else if (line.length === 1) hit = valid(line[0]!) && inRect(r, [line[0]!.x, line[0]!.y]);
          else {
            hit = false;
            for (let k = 0; k + 1 < line.length && !hit; k++) {
              const a = line[k]!;
              const b = line[k + 1]!;
              if (valid(a) && valid(b)) hit = segmentMeetsRect(r, [a.x, a.y], [b.x, b.y]);
            }
          }
          if (hit) {
            anyTouch = true;
            bodyFound.push({ ref: { bodyId: body.key, kind: "edge", id: m.edgeIds[e]! }, sample: middleOf(line.map((p) => p.world)) });
          } else allInside = false;
        });
      }
      if (v.filter === "vertex") {
        const tv = body.topology.topologyVertices();
        for (let i = 0; i < tv.ids.length; i++) {
          const sp = this.project(body, [tv.points[3 * i]!, tv.points[3 * i + 1]!, tv.points[3 * i + 2]!], v);
          if (sp.z < -1 || sp.z > 1 || !keptBySection(v.section, sp.world)) continue;
          if (inRect(r, [sp.x, sp.y])) bodyFound.push({ ref: { bodyId: body.key, kind: "vertex", id: tv.ids[i]! }, sample: sp.world });
        }
      }
      if (v.filter === "body") {
        const take = style === "window" ? tested > 0 && allInside : anyTouch;
        if (take) found.push({ ref: asBody({ bodyId: body.key, kind: "body" }), sample: null });
      } else {
        found.push(...bodyFound);
      }
    }
    const kept = wire || v.filter === "body" ? found : found.filter((f) => this.sampleVisible(f.ref, f.sample, v));
    return uniqueRefs(kept.map((f) => f.ref));
  }

  private worldOf(body: PickBody, p: Vec3): Vec3 {
    return new THREE.Vector3(...p).applyMatrix4(body.matrixWorld).toArray() as Vec3;
  }

  /** Whether nothing nearer covers the sample point; outside the viewport counts as visible. */
  private sampleVisible(ref: EntityRef, sample: Vec3 | null, v: PickView): boolean {
    if (!sample) return true;
    const p = new THREE.Vector3(...sample).project(v.camera);
    if (p.z < -1 || p.z > 1) return false;
    const x = ((p.x + 1) / 2) * v.width;
    const y = ((1 - p.y) / 2) * v.height;
    if (x < 0 || y < 0 || x > v.width || y > v.height) return true;
    const ray = this.ray(x, y, v);
    const depth = this.depthOf(ray, sample);
    const hit = this.faceHits(ray, false, v)[0];
    if (!hit) return true;
    if (ref.kind === "face" && this.faceRef(hit).bodyId === ref.bodyId && this.faceRef(hit).id === ref.id) return true;
    const margin = Math.max(2 * v.pixelSize(depth), 0.002 * v.sceneRadius);
    return hit.distance >= depth - margin;
  }
}

/** An edge's middle: its middle point, or the midpoint of the two middle points for an even count. */
export function middleOf(points: Vec3[]): Vec3 | null {
  const n = points.length;
  if (n === 0) return null;
  if (n % 2 === 1) return points[(n - 1) / 2]!;
  const a = points[n / 2 - 1]!;
  const b = points[n / 2]!;
  return [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2];
}

export type { Point2 };
