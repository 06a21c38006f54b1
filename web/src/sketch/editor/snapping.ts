// Snapping, inference and the hit test of the sketch overlay. Everything is
// in sketch-plane coordinates (u, v) in millimetres; entity records come from
// stored documents, so every member is read defensively.
import { entityDistance, nearestOnPolyline, sampleEntity, type P2, type SketchEntity } from "../geometry";

export type SnapKind = "origin" | "point" | "center" | "midpoint" | "curve" | "grid" | "free";

export interface Snapped {
  at: P2;
  kind: SnapKind;
  /** Point reference, for origin, point and center snaps. */
  ref?: string;
  /** Entity id and type, for midpoint and curve snaps. */
  entity?: string;
  entityType?: string;
  hv?: "h" | "v";
}

export interface KeyPoint {
  ref: string;
  at: P2;
  center: boolean;
}

export interface NewConstraint {
  id?: string;
  type: string;
  refs: string[];
}

export const num = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
export const pt = (v: unknown): P2 => (Array.isArray(v) ? [num(v[0]), num(v[1])] : [0, 0]);
export const dist = (a: P2, b: P2): number => Math.hypot(a[0] - b[0], a[1] - b[1]);

/** The key points of an entity; their references are the point references the solver accepts. */
export function keyPoints(e: SketchEntity): KeyPoint[] {
  const id = e.id;
  const at = (name: string, center = false): KeyPoint => ({ ref: `${id}.${name}`, at: pt(e[name]), center });
  switch (e.type) {
    case "point":
      return [{ ref: id, at: pt(e.at), center: false }];
    case "line":
    case "slot":
      return [at("start"), at("end")];
    case "arc":
    case "arc_slot":
      return [at("start"), at("end"), at("center", true)];
    case "circle":
      return [at("center", true)];
    case "ellipse":
      return [at("center", true), at("major")];
    case "elliptical_arc":
      return [at("start"), at("end"), at("center", true), at("major")];
    case "conic":
      return [at("start"), at("end"), at("control")];
    case "text":
      return [at("at")];
    case "spline": {
      const points = Array.isArray(e.points) ? e.points.map(pt) : [];
      if (e.closed === true) return points.map((p, i) => ({ ref: `${id}.p${i}`, at: p, center: false }));
      return points.map((p, i) => ({
        ref: `${id}.${i === 0 ? "start" : i === points.length - 1 ? "end" : `p${i}`}`,
        at: p,
        center: false,
      }));
    }
    default:
      return [];
  }
}

/** Distance from p to an entity and the nearest point on it (lines: segment; circles and arcs: full circle). */
export function nearestOnEntity(e: SketchEntity, p: P2): { distance: number; point: P2 } {
  switch (e.type) {
    case "line": {
      const r = nearestOnPolyline(p, [pt(e.start), pt(e.end)]);
      return r;
    }
    case "arc":
    case "circle": {
      const c = pt(e.center);
      const r = e.type === "circle" ? num(e.radius) : dist(pt(e.start), c);
      const d = dist(p, c);
      const point: P2 = d > 0 ? [c[0] + ((p[0] - c[0]) * r) / d, c[1] + ((p[1] - c[1]) * r) / d] : [c[0] + r, c[1]];
      const distance = safeDistance(e, p);
      return { distance, point };
    }
    default: {
      let best = { distance: Infinity, point: p };
      for (const line of sampleEntity(e)) {
        const r = nearestOnPolyline(p, line);
        if (r.distance < best.distance) best = r;
      }
      return best;
    }
  }
}

function safeDistance(e: SketchEntity, p: P2): number {
  const d = entityDistance(e, p);
  return Number.isFinite(d) ? d : Infinity;
}

/** The smallest of 1, 2, 5 or 10 × 10^k not below `length` (1 for a non-positive or non-finite length). */
export function niceStep(length: number): number {
  if (!(length > 0) || !Number.isFinite(length)) return 1;
  let k = Math.floor(Math.log10(length));
  for (;;) {
    for (const m of [1, 2, 5]) {
      const step = m * 10 ** k;
      if (step >= length * (1 - 1e-12)) return step;
    }
    k += 1;
  }
}

export const snapGridStep = (pixelSize: number) => niceStep(pixelSize * 14);

/** The drawn grid step: doubled until the lines across the visible box number at most 400. */
export function drawnGridStep(pixelSize: number, box: { min: P2; max: P2 }): number {
  let step = niceStep(pixelSize * 24);
  const count = (s: number) =>
    [0, 1].reduce((n, i) => n + Math.max(0, Math.floor(box.max[i]! / s) - Math.ceil(box.min[i]! / s) + 1), 0);
  for (let i = 0; i < 60 && count(step) > 400; i++) step *= 2;
  return step;
}

export type PointerKind = "mouse" | "pen" | "touch";

/** Pick tolerance in millimetres: 8 pixels for a mouse, 12 for a pen, 18 for touch or in touch mode. */
export function pickTolerance(pixelSize: number, pointer: PointerKind, touchMode: boolean): number {
  const px = touchMode || pointer === "touch" ? 18 : pointer === "pen" ? 12 : 8;
  return pixelSize * px;
}

const entitiesOf = (entities: readonly SketchEntity[]) =>
  entities.filter((e) => e && typeof e === "object" && typeof e.id === "string");

/**
 * Snaps a drawing tool's pointer position: points (the origin, then every key
 * point slightly preferred), else line midpoints, else the nearest curve, then
 * horizontal/vertical alignment to `reference`, then the grid, else free.
 */
export function snapPoint(
  p: P2,
  tol: number,
  entities: readonly SketchEntity[],
  grid: number | null,
  reference: P2 | null,
): Snapped {
  const list = entitiesOf(entities);
  let snap: Snapped | null = null;
  let best = dist(p, [0, 0]) <= tol ? dist(p, [0, 0]) : Infinity;
  if (best <= tol) snap = { at: [0, 0], kind: "origin", ref: "origin" };
  for (const e of list) {
    for (const k of keyPoints(e)) {
      const d = dist(p, k.at) * 0.999;
      if (d <= tol && d <= best) {
        best = d;
        snap = { at: k.at, kind: k.center ? "center" : "point", ref: k.ref };
      }
    }
  }
  if (!snap) {
    best = Infinity;
    for (const e of list) {
      if (e.type !== "line") continue;
      const a = pt(e.start);
      const b = pt(e.end);
      const m: P2 = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
      const d = dist(p, m);
      if (d <= tol && d < best) {
        best = d;
        snap = { at: m, kind: "midpoint", entity: e.id, entityType: "line" };
      }
    }
  }
  if (!snap) {
    best = Infinity;
    for (const e of list) {
      if (e.type === "point") continue;
      const d = safeDistance(e, p);
      if (d <= tol && d < best) {
        best = d;
        snap = { at: nearestOnEntity(e, p).point, kind: "curve", entity: e.id, entityType: e.type };
      }
    }
  }
  let position: P2 = snap ? snap.at : p;
  let hv: "h" | "v" | undefined;
  if (reference && dist(position, reference) > tol) {
    const du = Math.abs(position[0] - reference[0]);
    const dv = Math.abs(position[1] - reference[1]);
    const angle = (Math.atan2(dv, du) * 180) / Math.PI;
    if (angle <= 4) hv = "h";
    else if (angle >= 86) hv = "v";
  }
  if (snap) {
    if (snap.kind === "curve" || !hv) return snap;
    return { ...snap, hv };
  }
  if (hv === "h") position = [p[0], reference![1]];
  else if (hv === "v") position = [reference![0], p[1]];
  const tag = hv ? { hv } : {};
  if (grid !== null && grid > 0) {
    const round = (x: number) => Math.round(x / grid) * grid;
    const rounded: P2 = [hv === "v" ? position[0] : round(position[0]), hv === "h" ? position[1] : round(position[1])];
    if (dist(rounded, position) <= tol) return { at: rounded, kind: "grid", ...tag };
  }
  return { at: position, kind: "free", ...tag };
}

export type Hit = { kind: "point"; ref: string } | { kind: "entity"; id: string } | null;

/** Key points first (nearest, a later one wins a tie), else the nearest curve within the tolerance. */
export function hitTest(p: P2, tol: number, entities: readonly SketchEntity[]): Hit {
  const list = entitiesOf(entities);
  let hit: Hit = null;
  let best = Infinity;
  for (const e of list) {
    for (const k of keyPoints(e)) {
      const d = dist(p, k.at);
      if (d <= tol && d <= best) {
        best = d;
        hit = { kind: "point", ref: k.ref };
      }
    }
  }
  if (hit) return hit;
  for (const e of list) {
    if (e.type === "point") continue;
    const d = safeDistance(e, p);
    if (d <= tol && d < best) {
      best = d;
      hit = { kind: "entity", id: e.id };
    }
  }
  return hit;
}

const kCurveRelations = new Set(["line", "arc", "circle", "ellipse", "elliptical_arc"]);

/** The relations a snap implies for a new point reference `r` of the new geometry. */
export function inferredRelations(snap: Snapped, r: string): NewConstraint[] {
  switch (snap.kind) {
    case "origin":
    case "point":
    case "center":
      return snap.ref ? [{ type: "coincident", refs: [snap.ref, r] }] : [];
    case "midpoint":
      return snap.entity ? [{ type: "midpoint", refs: [r, snap.entity] }] : [];
    case "curve":
      return snap.entity && kCurveRelations.has(snap.entityType ?? "") ? [{ type: "coincident", refs: [r, snap.entity] }] : [];
    default:
      return [];
  }
}
