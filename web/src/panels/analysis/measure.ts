// Measurement of one or two selected entities: the request sides built from
// the selection, the approximate measurement on the display tessellation
// used when the shell has no exact one, the annotation drawn into the view,
// and the panel's rows and copy text.
import type { KdmMesh } from "../../mesh/kdm";
import { isIdentity, transformedMesh } from "../../viewport/mesh_loading";
import { meshVolume } from "../../mesh/queries";
import { fitSurface, type V3 } from "../../check/surface_fit";
import { splitBodyKey } from "../../store/body_keys";
import type { EntityRef } from "../../store/ui_store";
import { BodyTopology } from "../../viewport/entity_info";
import { copyText, formatAngle, formatArea, formatFixed, formatLength, formatVolume, type DisplayFormat } from "../../units/display_units";

export class MeasureError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "MeasureError";
  }
}

export interface MeasureSide {
  kind: "face" | "edge" | "body" | "point";
  bodyId?: string;
  id?: number;
  point?: V3;
  modelId?: string;
}

export interface MeasuredEntity {
  kind: string;
  geometry: string;
  id?: number;
  bodyId?: string;
  modelId?: string;
  length?: number;
  radius?: number;
  diameter?: number;
  sweepDegrees?: number;
  area?: number;
  volume?: number;
  center?: V3;
  normal?: V3;
  axis?: V3;
  direction?: V3;
  point?: V3;
  centroid?: V3;
  start?: V3;
  end?: V3;
}

export interface MeasureResult {
  exact: boolean;
  method: string;
  tolerance?: number;
  a?: MeasuredEntity;
  b?: MeasuredEntity;
  distance?: { value: number; pointA: V3; pointB: V3; delta: V3 };
  centerDistance?: number;
  angle?: { degrees: number; supplement: number; between: "planes" | "lines" | "axes" | "line_plane" };
  warnings: string[];
}

export interface MeasureRequest {
  modelId: string;
  a: MeasureSide;
  b: MeasureSide | null;
}

const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a: V3, b: V3, s = 1): V3 => [a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const len = (a: V3) => Math.hypot(a[0], a[1], a[2]);
const unit = (a: V3): V3 => {
  const l = len(a);
  return l > 0 ? [a[0] / l, a[1] / l, a[2] / l] : [0, 0, 0];
};

/** The request sides of a selection; a vertex needs its position from the viewport. */
export function buildRequest(selection: readonly EntityRef[], vertexPoint: (ref: EntityRef) => V3 | null): MeasureRequest {
  if (selection.length === 0 || selection.length > 2) throw new MeasureError("bad_request", "select one or two entities");
  const firstModel = splitBodyKey(selection[0]!.bodyId).modelId;
  const side = (ref: EntityRef, first: boolean): MeasureSide => {
    const { modelId, bodyId } = splitBodyKey(ref.bodyId);
    const other = !first && modelId !== firstModel ? { modelId } : {};
    if (ref.kind === "vertex") {
      const point = vertexPoint(ref);
      if (!point) throw new MeasureError("not_found", `vertex ${ref.id} is not loaded`);
      return { kind: "point", point, ...other };
    }
    if (ref.kind === "body") return { kind: "body", bodyId, ...other };
    return { kind: ref.kind, bodyId, id: ref.id, ...other };
  };
  return { modelId: firstModel, a: side(selection[0]!, true), b: selection[1] ? side(selection[1], false) : null };
}

// ---- fitting

export type CurveFit =
  | { geometry: "line"; direction: V3 }
  | { geometry: "circle" | "arc"; center: V3; axis: V3; radius: number }
  | { geometry: "curve" };

export function fitCurve(points: V3[], tol: number): CurveFit {
  if (points.length < 2) return { geometry: "curve" };
  const first = points[0]!;
  const last = points[points.length - 1]!;
  const span = sub(last, first);
  if (len(span) > tol) {
    const d = unit(span);
    if (points.every((p) => len(cross(sub(p, first), d)) <= tol)) return { geometry: "line", direction: d };
  }
  if (points.length < 3) return { geometry: "curve" };
  const p1 = points[Math.floor(points.length / 3)]!;
  const p2 = points[Math.floor((2 * points.length) / 3)]!;
  const a = sub(p1, first);
  const b = sub(p2, first);
  const n = cross(a, b);
  const n2 = dot(n, n);
  if (n2 <= 1e-18) return { geometry: "curve" };
  // Circumcentre of the three points.
  const c = add(first, [
    (dot(a, a) * cross(b, n)[0] + dot(b, b) * cross(n, a)[0]) / (2 * n2),
    (dot(a, a) * cross(b, n)[1] + dot(b, b) * cross(n, a)[1]) / (2 * n2),
    (dot(a, a) * cross(b, n)[2] + dot(b, b) * cross(n, a)[2]) / (2 * n2),
  ]);
  const axis = unit(n);
  const radius = len(sub(first, c));
  const fits = points.every((p) => Math.abs(len(sub(p, c)) - radius) <= tol && Math.abs(dot(sub(p, c), axis)) <= tol);
  if (!fits) return { geometry: "curve" };
  return { geometry: len(span) <= tol ? "circle" : "arc", center: c, axis, radius };
}

// ---- closest points

/** The point of triangle abc nearest to p. */
export function closestOnTriangle(p: V3, a: V3, b: V3, c: V3): V3 {
  const ab = sub(b, a);
  const ac = sub(c, a);
  const ap = sub(p, a);
  const d1 = dot(ab, ap);
  const d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const bp = sub(p, b);
  const d3 = dot(ab, bp);
  const d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, ab, d1 / (d1 - d3));
  const cp = sub(p, c);
  const d5 = dot(ab, cp);
  const d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, ac, d2 / (d2 - d6));
  const va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return add(b, sub(c, b), (d4 - d3) / (d4 - d3 + (d5 - d6)));
  const denom = 1 / (va + vb + vc);
  return add(add(a, ab, vb * denom), ac, vc * denom);
}

export function closestOnSegment(p: V3, a: V3, b: V3): V3 {
  const ab = sub(b, a);
  const l2 = dot(ab, ab);
  const t = l2 > 0 ? Math.min(1, Math.max(0, dot(sub(p, a), ab) / l2)) : 0;
  return add(a, ab, t);
}

type Primitive = V3[]; // 2 points: a segment, 3: a triangle

interface Sampled {
  entity: MeasuredEntity;
  points: V3[];
  primitives: Primitive[];
}

const closestOn = (p: V3, prim: Primitive): V3 => (prim.length === 3 ? closestOnTriangle(p, prim[0]!, prim[1]!, prim[2]!) : closestOnSegment(p, prim[0]!, prim[1]!));

/** The nearest pair found by taking thinned points of `from` against the primitives (or points) of `to`. */
function nearestPair(from: Sampled, to: Sampled): { d: number; onFrom: V3; onTo: V3 } | null {
  const targets = to.primitives.length > 0 ? to.primitives : to.points.map((p) => [p, p] as Primitive);
  if (from.points.length === 0 || targets.length === 0) return null;
  const limit = Math.max(64, Math.floor(3_000_000 / targets.length));
  const step = Math.ceil(from.points.length / limit);
  let best: { d: number; onFrom: V3; onTo: V3 } | null = null;
  for (let i = 0; i < from.points.length; i += step) {
    const p = from.points[i]!;
    for (const prim of targets) {
      const q = closestOn(p, prim);
      const d = len(sub(q, p));
      if (!best || d < best.d) best = { d, onFrom: p, onTo: q };
    }
  }
  return best;
}

export type MeshLookup = (modelId: string, bodyId: string) => KdmMesh | null;

function vertexBoxDiagonal(mesh: KdmMesh): number {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < mesh.vertexCount; i++)
    for (let k = 0; k < 3; k++) {
      lo[k] = Math.min(lo[k]!, mesh.positions[3 * i + k]!);
      hi[k] = Math.max(hi[k]!, mesh.positions[3 * i + k]!);
    }
  return mesh.vertexCount > 0 ? Math.hypot(hi[0]! - lo[0]!, hi[1]! - lo[1]!, hi[2]! - lo[2]!) : 0;
}

function triangleArea(a: V3, b: V3, c: V3): number {
  return len(cross(sub(b, a), sub(c, a))) / 2;
}

function sampleSide(side: MeasureSide, requestModel: string, meshes: MeshLookup): Sampled {
  if (side.kind === "point") {
    const p = side.point;
    if (!Array.isArray(p) || p.length !== 3 || !p.every(Number.isFinite)) throw new MeasureError("bad_request", "a point needs point: [x, y, z]");
    return { entity: { kind: "point", geometry: "point", point: [...p] as V3 }, points: [p], primitives: [] };
  }
  const modelId = side.modelId ?? requestModel;
  const bodyId = side.bodyId ?? "";
  const mesh = meshes(modelId, bodyId);
  if (!mesh) throw new MeasureError("not_found", `no body '${bodyId}' in model '${modelId}'`);
  const topo = new BodyTopology(mesh);
  const tol = 2e-4 * Math.max(1, vertexBoxDiagonal(mesh));
  const missing = () => new MeasureError("not_found", `no ${side.kind} ${side.kind === "body" ? "" : side.id} on body '${bodyId}'`);
  const base = { kind: side.kind, modelId, bodyId };
  const tri = (k: number): Primitive => [topo.position(mesh.indices[k]!), topo.position(mesh.indices[k + 1]!), topo.position(mesh.indices[k + 2]!)];
  if (side.kind === "face") {
    const f = typeof side.id === "number" ? topo.faceIndexById.get(side.id) : undefined;
    if (f === undefined) throw missing();
    const start = mesh.faceRanges[2 * f]!;
    const end = start + mesh.faceRanges[2 * f + 1]!;
    const primitives: Primitive[] = [];
    let area = 0;
    let weighted: V3 = [0, 0, 0];
    for (let k = start; k + 2 < end; k += 3) {
      const t = tri(k);
      const a = triangleArea(t[0]!, t[1]!, t[2]!);
      area += a;
      weighted = add(weighted, [(t[0]![0] + t[1]![0] + t[2]![0]) / 3, (t[0]![1] + t[1]![1] + t[2]![1]) / 3, (t[0]![2] + t[1]![2] + t[2]![2]) / 3], a);
      primitives.push(t);
    }
    const indices = topo.faceVertexIndices(f);
    const points = indices.map((i) => topo.position(i));
    const normals = indices.map((i) => [mesh.normals[3 * i]!, mesh.normals[3 * i + 1]!, mesh.normals[3 * i + 2]!] as V3);
    const centroid: V3 = area > 0 ? [weighted[0] / area, weighted[1] / area, weighted[2] / area] : points[0] ?? [0, 0, 0];
    const fit = fitSurface(points, normals, tol);
    const entity: MeasuredEntity = { ...base, id: side.id, area, centroid, geometry: fit.geometry };
    if (fit.geometry === "plane") entity.normal = fit.normal;
    if (fit.geometry === "cylinder") Object.assign(entity, { axis: fit.axis, center: fit.center, radius: fit.radius, diameter: 2 * fit.radius });
    if (fit.geometry === "sphere") Object.assign(entity, { center: fit.center, radius: fit.radius, diameter: 2 * fit.radius });
    return { entity, points, primitives };
  }
  if (side.kind === "edge") {
    const points = typeof side.id === "number" ? topo.edgePolyline(side.id) : null;
    if (!points) throw missing();
    let length = 0;
    const primitives: Primitive[] = [];
    for (let k = 1; k < points.length; k++) {
      length += len(sub(points[k]!, points[k - 1]!));
      primitives.push([points[k - 1]!, points[k]!]);
    }
    const entity: MeasuredEntity = { ...base, id: side.id, length, geometry: "curve" };
    if (points.length > 0) Object.assign(entity, { start: points[0], end: points[points.length - 1] });
    const fit = fitCurve(points, tol);
    entity.geometry = fit.geometry;
    if (fit.geometry === "line") entity.direction = fit.direction;
    if (fit.geometry === "circle" || fit.geometry === "arc") {
      Object.assign(entity, { center: fit.center, axis: fit.axis, radius: fit.radius, diameter: 2 * fit.radius });
      entity.sweepDegrees = fit.geometry === "circle" ? 360 : ((length / fit.radius) * 180) / Math.PI;
    }
    return { entity, points, primitives };
  }
  if (side.kind !== "body") throw missing();
  const primitives: Primitive[] = [];
  let area = 0;
  for (let k = 0; k + 2 < mesh.indexCount; k += 3) {
    const t = tri(k);
    area += triangleArea(t[0]!, t[1]!, t[2]!);
    primitives.push(t);
  }
  const points: V3[] = [];
  for (let i = 0; i < mesh.vertexCount; i++) points.push(topo.position(i));
  const volume = meshVolume(mesh);
  const entity: MeasuredEntity = { ...base, geometry: "solid", area, ...(volume > 0 ? { volume } : {}) };
  return { entity, points, primitives };
}

function centreOf(e: MeasuredEntity): V3 | null {
  if (e.geometry === "point" && e.point) return e.point;
  if ((e.geometry === "circle" || e.geometry === "arc" || e.geometry === "sphere") && e.center) return e.center;
  return null;
}

/** The angle between two sides that each have a direction, clamped to 0 … 90°. */
export function angleBetween(a: MeasuredEntity, b: MeasuredEntity): MeasureResult["angle"] | undefined {
  const dir = (e: MeasuredEntity): { d: V3; plane: boolean; line: boolean } | null => {
    if (e.geometry === "plane" && e.normal) return { d: e.normal, plane: true, line: false };
    if (e.geometry === "line" && e.direction) return { d: e.direction, plane: false, line: true };
    if ((e.geometry === "cylinder" || e.geometry === "circle" || e.geometry === "arc") && e.axis) return { d: e.axis, plane: false, line: false };
    return null;
  };
  const da = dir(a);
  const db = dir(b);
  if (!da || !db) return undefined;
  const theta = (Math.acos(Math.min(1, Math.abs(dot(unit(da.d), unit(db.d))))) * 180) / Math.PI;
  let between: "planes" | "lines" | "axes" | "line_plane";
  let degrees: number;
  if (da.plane && db.plane) [between, degrees] = ["planes", theta];
  else if (da.plane || db.plane) [between, degrees] = ["line_plane", 90 - theta];
  else if (da.line && db.line) [between, degrees] = ["lines", theta];
  else [between, degrees] = ["axes", theta];
  degrees = Math.min(90, Math.max(0, degrees));
  return { degrees, supplement: 180 - degrees, between };
}

export const kTessellationWarning = "computed from the display tessellation: values are approximate";

/** Measures on the display meshes; values are approximate. */
export function measureOnTessellation(request: MeasureRequest, meshes: MeshLookup): MeasureResult {
  const a = sampleSide(request.a, request.modelId, meshes);
  const b = request.b ? sampleSide(request.b, request.modelId, meshes) : null;
  const result: MeasureResult = { exact: false, method: "tessellation", a: a.entity, warnings: [kTessellationWarning] };
  if (!b) return result;
  result.b = b.entity;
  const ab = nearestPair(a, b);
  const ba = nearestPair(b, a);
  let pair: { pointA: V3; pointB: V3; d: number } | null = null;
  if (ab) pair = { pointA: ab.onFrom, pointB: ab.onTo, d: ab.d };
  if (ba && (!pair || ba.d < pair.d)) pair = { pointA: ba.onTo, pointB: ba.onFrom, d: ba.d };
  if (pair) result.distance = { value: pair.d, pointA: pair.pointA, pointB: pair.pointB, delta: sub(pair.pointB, pair.pointA) };
  const ca = centreOf(a.entity);
  const cb = centreOf(b.entity);
  if (ca && cb) result.centerDistance = len(sub(cb, ca));
  const angle = angleBetween(a.entity, b.entity);
  if (angle) result.angle = angle;
  return result;
}

// ---- the measurement function and the panel's runner

export interface MeasureDeps {
  /** The shell's measurement, when it offers one. */
  shell: ((modelId: string, a: MeasureSide, b: MeasureSide | null) => Promise<unknown>) | null;
  viewport: {
    vertexPoint(ref: EntityRef): V3 | null;
    mesh(key: string): KdmMesh | null;
    /** Where the body is placed (row-major 4 × 4); the meshes are in the body's own space. */
    transform?(key: string): ArrayLike<number> | null;
  } | null;
}

export async function measureSelection(selection: readonly EntityRef[], deps: MeasureDeps): Promise<MeasureResult> {
  const vp = deps.viewport;
  const request = buildRequest(selection, (r) => vp?.vertexPoint(r) ?? null);
  if (deps.shell) {
    const answer = readMeasureResult(await deps.shell(request.modelId, request.a, request.b));
    if (!answer) throw new MeasureError("internal", "unexpected measurement response from the shell");
    return answer;
  }
  if (!vp) throw new MeasureError("internal", "the viewport is not ready");
  return measureOnTessellation(request, (modelId, bodyId) => {
    const key = `${modelId}/${bodyId}`;
    const mesh = vp.mesh(key);
    const t = vp.transform?.(key) ?? null;
    return mesh && !isIdentity(t) ? transformedMesh(mesh, t!) : mesh;
  });
}

export type MeasureState = { kind: "idle" } | { kind: "loading" } | { kind: "result"; result: MeasureResult } | { kind: "error"; message: string };

/** The key a measurement is repeated on: the selection's references and the models' revisions. */
export function measureKey(selection: readonly EntityRef[], models: ReadonlyArray<{ modelId: string; revision?: number | null }>): string {
  const refs = selection.map((r) => `${r.bodyId}#${r.kind}:${r.id ?? ""}`).join("|");
  return `${refs}@${models.map((m) => `${m.modelId}:${m.revision ?? 0}`).join(",")}`;
}

/** Runs the panel's measurement; only the newest request may change the state. */
export class MeasureRunner {
  private generation = 0;
  private key: string | null = null;
  state: MeasureState = { kind: "idle" };

  constructor(
    private readonly measure: ((selection: readonly EntityRef[]) => Promise<MeasureResult>) | null,
    private readonly onState: (s: MeasureState) => void,
  ) {}

  private set(s: MeasureState): void {
    this.state = s;
    this.onState(s);
  }

  update(selection: readonly EntityRef[], models: ReadonlyArray<{ modelId: string; revision?: number | null }>): void {
    const key = measureKey(selection, models);
    if (key === this.key) return;
    this.key = key;
    const generation = ++this.generation;
    if (!this.measure || selection.length === 0) {
      this.set({ kind: "idle" });
      return;
    }
    if (selection.length > 2) {
      this.set({ kind: "error", message: "Select one or two entities to measure." });
      return;
    }
    this.set({ kind: "loading" });
    this.measure(selection).then(
      (result) => generation === this.generation && this.set({ kind: "result", result }),
      (error: unknown) => generation === this.generation && this.set({ kind: "error", message: error instanceof Error ? error.message : String((error as { message?: unknown })?.message ?? error) }),
    );
  }

  /** Stops late answers from landing (the panel closed). */
  cancel(): void {
    this.generation++;
    this.key = null;
  }
}

// ---- annotation

export interface Annotation {
  segments: V3[];
  points: V3[];
  label: string;
  anchor: V3;
}

const mid = (a: V3, b: V3): V3 => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2];

export function annotationOf(result: MeasureResult, f: DisplayFormat): Annotation | null {
  const a = result.a;
  if (result.distance) {
    const { pointA, pointB, value } = result.distance;
    const angle = result.angle ? ` · ${formatAngle(result.angle.degrees)}` : "";
    return { segments: [pointA, pointB], points: [pointA, pointB], label: `${formatLength(value, f)}${angle}`, anchor: mid(pointA, pointB) };
  }
  if (!a) return null;
  if (a.radius !== undefined && a.center) {
    let rim: V3;
    if ((a.geometry === "circle" || a.geometry === "arc") && a.start) rim = a.start;
    else {
      const axis = unit(a.axis ?? [0, 0, 1]);
      const seed: V3 = Math.abs(axis[0]) >= 0.9 ? [0, 1, 0] : [1, 0, 0];
      const perp = unit(sub(seed, [axis[0] * dot(seed, axis), axis[1] * dot(seed, axis), axis[2] * dot(seed, axis)]));
      rim = add(a.center, perp, a.radius);
    }
    return { segments: [a.center, rim], points: [a.center, rim], label: `R ${formatLength(a.radius, f)} · Ø ${formatLength(a.diameter ?? 2 * a.radius, f)}`, anchor: mid(a.center, rim) };
  }
  if (a.geometry === "line" && a.start && a.end) return { segments: [a.start, a.end], points: [a.start, a.end], label: formatLength(a.length, f), anchor: mid(a.start, a.end) };
  if (a.length !== undefined && a.start) return { segments: [], points: a.end ? [a.start, a.end] : [a.start], label: formatLength(a.length, f), anchor: a.start };
  if (a.point) return { segments: [], points: [a.point], label: a.point.map((v) => formatLength(v, f)).join(", "), anchor: a.point };
  if (a.centroid) return { segments: [], points: [a.centroid], label: a.volume !== undefined ? formatVolume(a.volume, f) : formatArea(a.area, f), anchor: a.centroid };
  return null;
}

// ---- panel content

export const kGeometryLabels: Record<string, string> = {
  plane: "Planar face",
  cylinder: "Cylindrical face",
  sphere: "Spherical face",
  surface: "Curved face",
  line: "Straight edge",
  circle: "Circle",
  arc: "Arc",
  curve: "Curve",
  solid: "Body",
  point: "Point",
};

export const geometryLabel = (g: string) => kGeometryLabels[g] ?? g;

export interface Row {
  label: string;
  value: string;
  large?: boolean;
}

const vectorText = (v: V3) => v.map((x) => formatFixed(Math.abs(x) < 5e-13 ? 0 : x, 3)).join(", ");

/** The rows of one side; `single` when it is the only entity measured. */
export function sideRows(e: MeasuredEntity, f: DisplayFormat, single: boolean): Row[] {
  const rows: Row[] = [];
  const push = (label: string, value: string | null, large = false) => value !== null && rows.push(large ? { label, value, large } : { label, value });
  const has = (v: unknown) => v !== undefined && v !== null;
  if (has(e.length)) push("Length", formatLength(e.length, f), single);
  if (has(e.radius)) {
    push("Radius", formatLength(e.radius, f), single && !has(e.length));
    push("Diameter", formatLength(2 * e.radius!, f));
  }
  if (e.geometry === "arc" && has(e.sweepDegrees)) push("Sweep", formatAngle(e.sweepDegrees));
  if (has(e.area)) push(e.kind === "body" ? "Surface area" : "Area", formatArea(e.area, f), single && !has(e.length) && !has(e.radius) && !has(e.volume));
  if (has(e.volume)) push("Volume", formatVolume(e.volume, f), single);
  if (e.center) push("Center", e.center.map((v) => formatLength(v, f)).join(", "));
  if (e.normal) push("Normal", vectorText(e.normal));
  if (e.axis && e.geometry !== "plane") push("Axis", vectorText(e.axis));
  if (e.direction) push("Direction", vectorText(e.direction));
  if (e.point) push("Coordinates", e.point.map((v) => formatLength(v, f)).join(", "));
  if (e.kind === "body" && e.centroid) push("Center of mass", e.centroid.map((v) => formatLength(v, f)).join(", "));
  return rows;
}

/** The caption over a side: "A · Planar face #6". */
export function sideCaption(e: MeasuredEntity, title: string | null): string {
  return `${title ? `${title} · ` : ""}${geometryLabel(e.geometry)}${e.id !== undefined ? ` #${e.id}` : ""}`;
}

/** The distance block: value, the absolute deltas with the unit once, centre distance and angle. */
export function distanceRows(r: MeasureResult, f: DisplayFormat): Row[] {
  const rows: Row[] = [];
  if (r.distance) {
    rows.push({ label: "Distance", value: formatLength(r.distance.value, f), large: true });
    const parts = r.distance.delta.map((d) => formatLength(Math.abs(d), f).replace(/ \S+$/, ""));
    rows.push({ label: "ΔX · ΔY · ΔZ", value: `${parts.join(" · ")} ${f.unit}` });
  }
  if (r.centerDistance !== undefined) rows.push({ label: "Center distance", value: formatLength(r.centerDistance, f) });
  if (r.angle) rows.push({ label: r.angle.between === "planes" ? "Angle between planes" : "Angle", value: `${formatAngle(r.angle.degrees)} (${formatAngle(r.angle.supplement)})` });
  return rows;
}

/** The footer of an approximate result, or null for an exact one. */
export function approximateFooter(r: MeasureResult, f: DisplayFormat): string | null {
  if (r.exact) return null;
  const tol = r.tolerance !== undefined ? ` (±${formatLength(r.tolerance, { ...f, decimals: Math.max(3, f.decimals) })})` : "";
  return `Approximate${tol}: ${r.method === "tessellation" ? "measured on the display tessellation." : "involves free-form geometry."}`;
}

/** The text "Copy measurement" puts on the clipboard. */
export function measurementCopyText(r: MeasureResult, f: DisplayFormat): string {
  const lines: string[] = [];
  const sides: Array<[string, MeasuredEntity | undefined]> = [
    [r.b ? "A" : "Entity", r.a],
    ["B", r.b],
  ];
  for (const [name, e] of sides) {
    if (!e) continue;
    let head = `${name}: ${e.geometry}`;
    if (e.id !== undefined) head += ` #${e.id}`;
    if (e.bodyId) head += ` (${e.bodyId})`;
    const items = [head];
    if (e.length !== undefined) items.push(`length ${copyText(e.length, f)}`);
    if (e.radius !== undefined) items.push(`radius ${copyText(e.radius, f)}`);
    if (e.diameter !== undefined) items.push(`diameter ${copyText(e.diameter, f)}`);
    if (e.area !== undefined) items.push(`area ${copyText(e.area, f, 2)}`);
    if (e.volume !== undefined) items.push(`volume ${copyText(e.volume, f, 3)}`);
    if (e.point) items.push(`point (${e.point.map((v) => copyText(v, f)).join(", ")})`);
    lines.push(items.join(", "));
  }
  if (r.distance) {
    const [dx, dy, dz] = r.distance.delta.map((v) => copyText(v, f));
    lines.push(`Distance: ${copyText(r.distance.value, f)} (dX ${dx}, dY ${dy}, dZ ${dz})`);
  }
  if (r.centerDistance !== undefined) lines.push(`Center distance: ${copyText(r.centerDistance, f)}`);
  if (r.angle) lines.push(`Angle: ${formatAngle(r.angle.degrees)} (${formatAngle(r.angle.supplement)})`);
  lines.push(r.exact ? "Exact (kernel geometry)" : `Approximate (tessellation${r.tolerance !== undefined ? `, ±${copyText(r.tolerance, f)}` : ""})`);
  return lines.join("\n");
}

// ---- reading the shell's answer

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isVec = (v: unknown): v is V3 => Array.isArray(v) && v.length === 3 && v.every(finite);

function readEntity(raw: unknown): MeasuredEntity | undefined {
  if (!isObj(raw)) return undefined;
  const e: MeasuredEntity = { kind: typeof raw.kind === "string" ? raw.kind : "face", geometry: typeof raw.geometry === "string" ? raw.geometry : "surface" };
  if (finite(raw.id)) e.id = raw.id;
  for (const k of ["bodyId", "modelId"] as const) if (typeof raw[k] === "string") e[k] = raw[k] as string;
  for (const k of ["length", "radius", "diameter", "sweepDegrees", "area", "volume"] as const) if (finite(raw[k])) e[k] = raw[k] as number;
  for (const k of ["center", "normal", "axis", "direction", "point", "centroid", "start", "end"] as const) if (isVec(raw[k])) e[k] = [...(raw[k] as V3)] as V3;
  return e;
}

/** The shell's measurement as the panel may read it: fields of the wrong kind are left out. */
export function readMeasureResult(raw: unknown): MeasureResult | null {
  if (!isObj(raw)) return null;
  const r: MeasureResult = { exact: raw.exact === true, method: typeof raw.method === "string" ? raw.method : "", warnings: Array.isArray(raw.warnings) ? raw.warnings.filter((w): w is string => typeof w === "string") : [] };
  if (finite(raw.tolerance)) r.tolerance = raw.tolerance;
  const a = readEntity(raw.a);
  const b = readEntity(raw.b);
  if (a) r.a = a;
  if (b) r.b = b;
  const d = raw.distance;
  if (isObj(d) && finite(d.value) && isVec(d.pointA) && isVec(d.pointB)) {
    r.distance = { value: d.value, pointA: d.pointA, pointB: d.pointB, delta: isVec(d.delta) ? d.delta : sub(d.pointB, d.pointA) };
  }
  if (finite(raw.centerDistance)) r.centerDistance = raw.centerDistance;
  const g = raw.angle;
  if (isObj(g) && finite(g.degrees)) {
    const between = g.between === "planes" || g.between === "lines" || g.between === "line_plane" ? g.between : "axes";
    r.angle = { degrees: g.degrees, supplement: finite(g.supplement) ? g.supplement : 180 - g.degrees, between };
  }
  return r;
}
