// The handle that changes an extrude's distance or a hole's depth by
// dragging in the viewport: what it drives, where it sits, how a drag turns
// into a snapped value and which operation a value becomes.
import { evaluateValue, isPlainNumber, type StoredValue } from "../expr/expressions";
import { evaluateParameters, setParameterOp, type Parameter } from "../expr/parameters";
import type { FeatureLike } from "./catalogue";
import { parseLengthEntry, type DisplayUnit } from "../units/display_units";
import { reportFeatures, type PartDocument, type PartReport } from "./part_state";

export type Vec3 = [number, number, number];
const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const scale = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const unit = (a: Vec3): Vec3 => {
  const l = Math.hypot(...a);
  return l > 0 ? scale(a, 1 / l) : a;
};

export interface Frame {
  origin: Vec3;
  uAxis: Vec3;
  vAxis: Vec3;
  normal: Vec3;
}

const isVec = (v: unknown): v is Vec3 => Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x));

function asFrame(v: unknown): Frame | null {
  const f = v as Record<string, unknown> | null;
  if (!f || typeof f !== "object") return null;
  return isVec(f.origin) && isVec(f.uAxis) && isVec(f.vAxis) && isVec(f.normal) ? (f as unknown as Frame) : null;
}

/** The frame the report gives an id: a sketch, a reference plane or any feature entry that carries one. */
export function reportFrame(report: PartReport | null | undefined, id: string): Frame | null {
  for (const list of [report?.sketches, report?.planes, report?.features]) {
    if (!Array.isArray(list)) continue;
    const entry = (list as Array<Record<string, unknown>>).find((e) => e && e.id === id);
    const frame = asFrame(entry?.frame);
    if (frame) return frame;
  }
  return null;
}

const kBaseFrames: Record<string, Omit<Frame, "origin">> = {
  XY: { uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] },
  XZ: { uAxis: [1, 0, 0], vAxis: [0, 0, 1], normal: [0, -1, 0] },
  YZ: { uAxis: [0, 1, 0], vAxis: [0, 0, 1], normal: [1, 0, 0] },
};

export function baseFrame(base: string, offset = 0): Frame | null {
  const f = kBaseFrames[base];
  return f ? { ...f, origin: scale(f.normal, offset) } : null;
}

export type Resolver = (name: string) => number | undefined;

export function parameterResolver(parameters: Parameter[] | undefined): Resolver {
  const values = evaluateParameters(parameters ?? []).values;
  return (name) => values.get(name);
}

function evaluate(value: unknown, resolve: Resolver): number | null {
  if (typeof value !== "number" && typeof value !== "string") return null;
  try {
    return evaluateValue(value as StoredValue, resolve);
  } catch {
    return null;
  }
}

export interface HandleAxis {
  featureId: string;
  field: "distance" | "depth";
  label: "Distance" | "Depth";
  /** Where the arrow starts and the direction it points. */
  point: Vec3;
  direction: Vec3;
  /** The end plane of an extrude (the point and normal that define it). */
  endPoint: Vec3;
  factor: number;
  value: number;
  expression: StoredValue;
  /** The parameter that drives the field, when its text is just one parameter name. */
  parameter: string | null;
  complex: boolean;
}

export const kMinHandleValue = 0.01;

function driver(expression: StoredValue, parameters: Parameter[] | undefined): { parameter: string | null; complex: boolean } {
  if (typeof expression === "string") {
    const t = expression.trim();
    if ((parameters ?? []).some((p) => p.name === t)) return { parameter: t, complex: false };
    return { parameter: null, complex: !isPlainNumber(t) };
  }
  return { parameter: null, complex: false };
}

function qualifies(feature: FeatureLike, report: PartReport | null | undefined): boolean {
  if (feature.suppressed) return false;
  return reportFeatures(report).find((f) => f.id === feature.id)?.status !== "error";
}

export function extrudeAxis(feature: FeatureLike, doc: PartDocument, report: PartReport | null | undefined): HandleAxis | null {
  if (feature.type !== "extrude" || !qualifies(feature, report) || feature.through) return null;
  const resolve = parameterResolver(doc.parameters);
  const value = evaluate(feature.distance, resolve);
  if (value === null) return null;
  const frame = typeof feature.sketch === "string" ? reportFrame(report, feature.sketch) : null;
  if (!frame) return null;
  const direction = feature.direction === "reverse" ? scale(unit(frame.normal), -1) : unit(frame.normal);
  const symmetric = feature.direction === "symmetric";
  const endPoint = add(frame.origin, scale(direction, symmetric ? value / 2 : value));
  return {
    featureId: feature.id,
    field: "distance",
    label: "Distance",
    point: endPoint,
    direction,
    endPoint,
    factor: symmetric ? 2 : 1,
    value,
    expression: feature.distance as StoredValue,
    ...driver(feature.distance as StoredValue, doc.parameters),
  };
}

export function holeAxis(feature: FeatureLike, doc: PartDocument, report: PartReport | null | undefined): HandleAxis | null {
  if (feature.type !== "hole" || !qualifies(feature, report)) return null;
  if (feature.through || feature.endCondition === "through_all" || feature.endCondition === "up_to_face") return null;
  const resolve = parameterResolver(doc.parameters);
  const value = evaluate(feature.depth, resolve);
  if (value === null) return null;
  const plane = (feature.plane ?? {}) as Record<string, unknown>;
  let start: Vec3;
  let frame: Frame | null = null;
  if (typeof plane.base === "string") {
    const offset = plane.offset === undefined ? 0 : evaluate(plane.offset, resolve);
    if (offset === null) return null;
    frame = baseFrame(plane.base, offset);
    if (!frame) return null;
    const first = Array.isArray(feature.points) ? (feature.points[0] as unknown[]) : null;
    const u = evaluate(first?.[0] ?? 0, resolve) ?? 0;
    const v = evaluate(first?.[1] ?? 0, resolve) ?? 0;
    start = add(frame.origin, add(scale(frame.uAxis, u), scale(frame.vAxis, v)));
  } else if (typeof plane.ref === "string") {
    frame = reportFrame(report, plane.ref);
    if (!frame) return null;
    start = frame.origin;
  } else return null;
  const direction = scale(unit(frame.normal), -1);
  const point = add(start, scale(direction, value));
  return {
    featureId: feature.id,
    field: "depth",
    label: "Depth",
    point,
    direction,
    endPoint: point,
    factor: 1,
    value,
    expression: feature.depth as StoredValue,
    ...driver(feature.depth as StoredValue, doc.parameters),
  };
}

export interface PlanarFace {
  normal: Vec3;
  point: Vec3;
  center?: Vec3;
  area?: number;
}

function inEndPlane(axis: HandleAxis, face: PlanarFace, distance: number): boolean {
  if (Math.abs(dot(unit(face.normal), axis.direction)) < 1 - 1e-6) return false;
  return Math.abs(dot(sub(face.point, axis.endPoint), axis.direction)) <= 0.001 * Math.max(1, Math.abs(distance));
}

export interface TargetContext {
  document: PartDocument;
  report: PartReport | null | undefined;
  /** The one selected planar face of this part, when exactly one entity is selected and it is such a face. */
  selectedFace?: PlanarFace | null;
  selectedFeatureId?: string | null;
  /** True when the selection holds nothing but bodies (or nothing). */
  onlyBodiesSelected?: boolean;
  /** The planar faces of the model, for placing an extrude's handle. */
  planarFaces?: () => PlanarFace[];
}

/** What the handle drives now, or null. */
export function dragTarget(ctx: TargetContext): HandleAxis | null {
  const features = Array.isArray(ctx.document.features) ? ctx.document.features : [];
  if (ctx.selectedFace) {
    let found: HandleAxis | null = null;
    for (const f of features) {
      const axis = extrudeAxis(f, ctx.document, ctx.report);
      if (axis && inEndPlane(axis, ctx.selectedFace, axis.value)) found = { ...axis, point: ctx.selectedFace.point };
    }
    return found;
  }
  if (!ctx.selectedFeatureId || ctx.onlyBodiesSelected === false) return null;
  const feature = features.find((f) => f.id === ctx.selectedFeatureId);
  if (!feature) return null;
  const extrude = extrudeAxis(feature, ctx.document, ctx.report);
  if (extrude) {
    let best: PlanarFace | null = null;
    for (const face of ctx.planarFaces?.() ?? []) {
      if (!inEndPlane(extrude, face, extrude.value)) continue;
      if (!best || (face.area ?? 0) > (best.area ?? 0)) best = face;
    }
    return best ? { ...extrude, point: best.center ?? best.point } : extrude;
  }
  return holeAxis(feature, ctx.document, ctx.report);
}

/** The first of 1, 2, 5, 10 × 10^k that is not below `minimum`; 1 when there is no positive minimum. */
export function niceStep(minimum: number): number {
  if (!(minimum > 0) || !Number.isFinite(minimum)) return 1;
  const base = 10 ** Math.floor(Math.log10(minimum));
  for (const m of [1, 2, 5, 10]) if (m * base >= minimum * (1 - 1e-12)) return m * base;
  return 10 * base;
}

export interface DragInput {
  start: number;
  /** Pointer movement in pixels. */
  dx: number;
  dy: number;
  /** The screen vector, in pixels, of one millimetre along the drag direction. */
  screenPerMm: [number, number];
  factor: number;
  shift: boolean;
  min?: number;
}

/** The value a drag gives: projected on the arrow, scaled by the factor, snapped, rounded, kept above the minimum. */
export function dragValue(input: DragInput): number {
  const [sx, sy] = input.screenPerMm;
  const len2 = sx * sx + sy * sy;
  const mm = len2 < 1e-9 ? 0 : (input.dx * sx + input.dy * sy) / len2;
  const raw = input.start + mm * input.factor;
  const ppm = Math.sqrt(len2);
  let step = ppm > 0 ? niceStep((8 * input.factor) / ppm) : 1;
  if (input.shift) step /= 10;
  const snapped = Math.round(raw / step) * step;
  const rounded = Math.round(snapped * 1e6) / 1e6;
  return Math.max(input.min ?? kMinHandleValue, rounded);
}

/** The one operation a handle value becomes. */
export function handleOperation(axis: HandleAxis, value: number | string): Record<string, unknown> {
  if (axis.parameter && typeof value === "number") return setParameterOp(axis.parameter, { value });
  return { op: "update_feature", id: axis.featureId, patch: { [axis.field]: value } };
}

export type ReleaseAction =
  | { kind: "end-preview" }
  | { kind: "ask"; question: string; keep: "Keep expression"; replace: "Replace"; op: Record<string, unknown> }
  | { kind: "apply"; op: Record<string, unknown> };

export function releaseAction(axis: HandleAxis, startValue: number, value: number): ReleaseAction {
  if (Math.abs(value - startValue) <= 1e-9) return { kind: "end-preview" };
  const op = handleOperation(axis, value);
  if (axis.complex) return { kind: "ask", question: `Replace the expression ${String(axis.expression)} with ${value}?`, keep: "Keep expression", replace: "Replace", op };
  return { kind: "apply", op };
}

/** Whether the arrow is drawn: both ends on screen and 40 px of model length longer than 4 px. */
export function handleVisible(tipOnScreen: boolean, endOnScreen: boolean, projectedLengthPx: number): boolean {
  return tipOnScreen && endOnScreen && projectedLengthPx >= 4;
}

/** The operation of a value typed into the handle's field: a length at or above the minimum, or an expression. */
export function typedOperation(axis: HandleAxis, text: string, unit: DisplayUnit): Record<string, unknown> | null {
  const entry = parseLengthEntry(text, unit);
  if (!entry.ok) return null;
  if ("mm" in entry) return entry.mm >= kMinHandleValue ? handleOperation(axis, entry.mm) : null;
  return { op: "update_feature", id: axis.featureId, patch: { [axis.field]: entry.expression } };
}

// ---- The extrude editor's on-canvas handle ------------------------------------

type Vec2 = [number, number];

/** The numbers of a 2-D point, or null when a coordinate is not a plain number. */
const point2 = (v: unknown, resolve: Resolver): Vec2 | null => {
  if (!Array.isArray(v) || v.length < 2) return null;
  const x = evaluate(v[0], resolve);
  const y = evaluate(v[1], resolve);
  return x === null || y === null ? null : [x, y];
};

/** Points that bound a sketch's solid geometry: profile loops and non-construction entities. */
export function sketchExtentPoints(sketch: Record<string, unknown>, resolve: Resolver): Vec2[] {
  const out: Vec2[] = [];
  const around = (c: Vec2 | null, rx: number | null, ry = rx) => {
    if (!c || rx === null || ry === null) return;
    out.push([c[0] - rx, c[1] - ry], [c[0] + rx, c[1] + ry]);
  };
  for (const raw of Array.isArray(sketch.profiles) ? sketch.profiles : []) {
    const p = (raw ?? {}) as Record<string, unknown>;
    const num = (k: string) => evaluate(p[k], resolve);
    switch (p.kind) {
      case "rect": {
        const w = num("width");
        const h = num("height");
        if (w === null || h === null) break;
        const corner = point2(p.corner, resolve);
        const centre = corner ? ([corner[0] + w / 2, corner[1] + h / 2] as Vec2) : point2(p.center, resolve);
        around(centre, w / 2, h / 2);
        break;
      }
      case "circle":
        around(point2(p.center, resolve), num("radius") ?? (num("diameter") === null ? null : num("diameter")! / 2));
        break;
      case "polygon":
        around(point2(p.center, resolve), num("radius"));
        break;
      case "slot": {
        const l = num("length");
        const w = num("width");
        if (l !== null && w !== null) around(point2(p.center, resolve), l / 2 + w / 2);
        break;
      }
      case "path": {
        const start = point2(p.start, resolve);
        if (start) out.push(start);
        for (const s of Array.isArray(p.segments) ? (p.segments as Array<Record<string, unknown>>) : []) {
          const end = point2(s?.line ?? (s?.arc as Record<string, unknown> | undefined)?.to, resolve);
          if (end) out.push(end);
          const through = point2((s?.arc as Record<string, unknown> | undefined)?.through, resolve);
          if (through) out.push(through);
        }
        break;
      }
    }
  }
  for (const raw of Array.isArray(sketch.entities) ? sketch.entities : []) {
    const e = (raw ?? {}) as Record<string, unknown>;
    if (e.construction) continue;
    for (const k of ["start", "end", "point", "center", "through"]) {
      const q = point2(e[k], resolve);
      if (q) out.push(q);
    }
    const r = evaluate(e.radius, resolve);
    if (r !== null) around(point2(e.center, resolve), r);
  }
  return out;
}

export interface ExtrudeHandleGeometry {
  anchor: Vec3;
  direction: Vec3;
  tip: Vec3;
  distance: number;
  factor: number;
}

/** Where the extrude editor's arrow sits: the sketch's extent centre, moved by the current distance. */
export function extrudeHandleGeometry(draft: Record<string, unknown>, sketch: Record<string, unknown> | null, frame: Frame, parameters: Parameter[] | undefined, lastGood: number): ExtrudeHandleGeometry {
  const resolve = parameterResolver(parameters);
  const points = sketch ? sketchExtentPoints(sketch, resolve) : [];
  let centre: Vec2 = [0, 0];
  if (points.length) {
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    centre = [(Math.min(...xs) + Math.max(...xs)) / 2, (Math.min(...ys) + Math.max(...ys)) / 2];
  }
  const anchor = add(frame.origin, add(scale(frame.uAxis, centre[0]), scale(frame.vAxis, centre[1])));
  const direction = draft.direction === "reverse" ? scale(unit(frame.normal), -1) : unit(frame.normal);
  const evaluated = evaluate(draft.distance, resolve);
  const distance = evaluated !== null && evaluated > 0 ? evaluated : lastGood;
  const symmetric = draft.direction === "symmetric";
  return { anchor, direction, tip: add(anchor, scale(direction, symmetric ? distance / 2 : distance)), distance, factor: symmetric ? 2 : 1 };
}

// The controls at the top of the viewport the panel keeps clear of: the view toolbar, centred along the top
// edge in the band between the view cube's room on either side, and the view cube in the top right corner.
const kToolbarBottom = 48;
const kToolbarClearance = 150;
const kCubeRoom: Vec2 = [150, 150];
const kCubeClearTop = 190;

/** The floating distance panel's top-left corner beside the arrow head, for a panel of `panel` width and height. */
export function floatingPanelPosition(head: Vec2 | null, screenDirection: Vec2, viewport: Vec2, panel: Vec2 = [232, 32]): Vec2 {
  const [w, h] = panel;
  if (!head) return [24, kToolbarBottom];
  const len = Math.hypot(screenDirection[0], screenDirection[1]) || 1;
  const beyond: Vec2 = [head[0] + (screenDirection[0] / len) * 10, head[1] + (screenDirection[1] / len) * 10];
  const left = screenDirection[0] < 0;
  let x = beyond[0] + (left ? 10 - w : 6);
  let y = beyond[1] - 16;
  x = Math.min(Math.max(8, x), viewport[0] - w - 8);
  y = Math.min(Math.max(8, y), viewport[1] - Math.max(h, 80) - 8);
  if (x + w > viewport[0] - kCubeRoom[0] && y < kCubeRoom[1] - 30) y = kCubeClearTop;
  else if (y < kToolbarBottom && x + w > kToolbarClearance && x < viewport[0] - kToolbarClearance) y = kToolbarBottom;
  return [x, y];
}
