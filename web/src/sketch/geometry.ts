// 2-D sketch geometry of the page: sampling curves into polylines, distances
// to entities, profile loops and the plane frames that map sketch [u, v]
// (millimetres in the sketch plane) to model space.
import { evaluateValue, type Resolver, type StoredValue } from "../expr/expressions";

export type P2 = [number, number];
export type P3 = [number, number, number];

const sub = (a: P2, b: P2): P2 => [a[0] - b[0], a[1] - b[1]];
const dist = (a: P2, b: P2) => Math.hypot(a[0] - b[0], a[1] - b[1]);
const TAU = 2 * Math.PI;
const reduceTurn = (a: number) => ((a % TAU) + TAU) % TAU;

export interface SketchEntity {
  id: string;
  type: string;
  construction?: boolean;
  [member: string]: unknown;
}

// ---- curve sampling

/** The arc from start counter-clockwise to end; start = end is a full circle. */
export function arcPolyline(arc: { center: P2; start: P2; end: P2 }, segmentsPerTurn = 72): P2[] {
  const out: P2[] = [];
  arcSteps(arc, (x, y) => void out.push([x, y]), segmentsPerTurn);
  return out;
}

/** An arc's radius, start angle, counter-clockwise sweep and step count, as `arcSteps` walks it. */
export function arcTurn(arc: { center: P2; start: P2; end: P2 }, segmentsPerTurn = 72): { radius: number; from: number; sweep: number; steps: number } {
  const { center: c, start, end } = arc;
  return arcTurnAt(c[0], c[1], start[0], start[1], end[0], end[1], segmentsPerTurn);
}

/** The start angle of the arc about (cx, cy) that starts at (sx, sy), in [0, 2π). */
export const turnFrom = (cx: number, cy: number, sx: number, sy: number) => reduceTurn(Math.atan2(sy - cy, sx - cx));

/** The counter-clockwise sweep from angle `from` to (ex, ey) about (cx, cy); a full turn when they meet. */
export function turnSweep(cx: number, cy: number, from: number, ex: number, ey: number): number {
  let sweep = Math.atan2(ey - cy, ex - cx) - from;
  while (sweep <= 1e-12) sweep += TAU;
  return sweep;
}

/** The step count of a turn through `sweep`, at least two. */
export const turnSteps = (sweep: number, segmentsPerTurn = 72) => Math.max(2, Math.ceil((sweep / TAU) * segmentsPerTurn));

/** `arcTurn` of the arc about (cx, cy) from (sx, sy) to (ex, ey), read from plain numbers. */
export function arcTurnAt(cx: number, cy: number, sx: number, sy: number, ex: number, ey: number, segmentsPerTurn = 72): { radius: number; from: number; sweep: number; steps: number } {
  const from = turnFrom(cx, cy, sx, sy);
  const sweep = turnSweep(cx, cy, from, ex, ey);
  return { radius: Math.hypot(sx - cx, sy - cy), from, sweep, steps: turnSteps(sweep, segmentsPerTurn) };
}

/** The `steps` of `arcTurnAt`, with no record made. */
export function arcStepsAt(cx: number, cy: number, sx: number, sy: number, ex: number, ey: number, segmentsPerTurn = 72): number {
  return turnSteps(turnSweep(cx, cy, turnFrom(cx, cy, sx, sy), ex, ey), segmentsPerTurn);
}

/** The points of `arcPolyline` handed to `visit` one by one, with no array made for each. */
export function arcSteps(arc: { center: P2; start: P2; end: P2 }, visit: (x: number, y: number) => void, segmentsPerTurn = 72): void {
  const { center: c, start } = arc;
  const { radius: r, from: a0, sweep, steps: k } = arcTurn(arc, segmentsPerTurn);
  visit(start[0], start[1]);
  for (let i = 1; i <= k; i++) {
    const a = a0 + (sweep * i) / k;
    visit(c[0] + r * Math.cos(a), c[1] + r * Math.sin(a));
  }
}

function circleSteps(center: P2, radius: number, from: number, sweep: number, steps: number): P2[] {
  const out: P2[] = [];
  for (let i = 0; i <= steps; i++) {
    const a = from + (sweep * i) / steps;
    out.push([center[0] + radius * Math.cos(a), center[1] + radius * Math.sin(a)]);
  }
  return out;
}

/** Gaussian elimination with partial pivoting; null when a pivot vanishes or a result is not finite. */
export function solveLinear(a: number[][], b: number[][]): number[][] | null {
  const n = a.length;
  const m = a.map((row, i) => [...row, ...b[i]!]);
  const width = b[0]?.length ?? 0;
  for (let col = 0; col < n; col++) {
    let pivot = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(m[r]![col]!) > Math.abs(m[pivot]![col]!)) pivot = r;
    if (Math.abs(m[pivot]![col]!) < 1e-300) return null;
    [m[col], m[pivot]] = [m[pivot]!, m[col]!];
    for (let r = 0; r < n; r++) {
      if (r === col) continue;
      const f = m[r]![col]! / m[col]![col]!;
      if (f === 0) continue;
      for (let k = col; k < n + width; k++) m[r]![k]! -= f * m[col]![k]!;
    }
  }
  const x = m.map((row, i) => row.slice(n).map((v) => v / row[i]!));
  return x.every((row) => row.every(Number.isFinite)) ? x : null;
}

interface ThroughSpline {
  points: P2[];
  derivatives: P2[];
  h: number[];
  closed: boolean;
}

function buildThroughSpline(points: P2[], closed: boolean, startTangent?: P2 | null, endTangent?: P2 | null): ThroughSpline | null {
  const n = points.length;
  if (n < (closed ? 3 : 2)) return null;
  const pairs = closed ? n : n - 1;
  const chords: number[] = [];
  for (let k = 0; k < pairs; k++) chords.push(dist(points[k]!, points[(k + 1) % n]!));
  if (chords.some((c) => c === 0)) return null;
  const total = chords.reduce((s, c) => s + c, 0);
  const h = chords.map((c) => c / total);
  const a: number[][] = Array.from({ length: n }, () => new Array<number>(n).fill(0));
  const rhs: number[][] = Array.from({ length: n }, () => [0, 0]);
  const P = (k: number) => points[((k % n) + n) % n]!;
  const H = (k: number) => h[((k % pairs) + pairs) % pairs]!;
  for (let k = 0; k < n; k++) {
    const inner = closed || (k > 0 && k < n - 1);
    if (inner) {
      const hp = H(k - 1);
      const hk = H(k);
      const prev = (k - 1 + n) % n;
      const next = (k + 1) % n;
      a[k]![prev]! += hk;
      a[k]![k]! += 2 * (hp + hk);
      a[k]![next]! += hp;
      for (let d = 0; d < 2; d++) rhs[k]![d] = 3 * ((hk / hp) * (P(k)[d]! - P(k - 1)[d]!) + (hp / hk) * (P(k + 1)[d]! - P(k)[d]!));
    } else if (k === 0) {
      if (startTangent) {
        a[0]![0] = 1;
        rhs[0] = [(3 * startTangent[0]) / h[0]!, (3 * startTangent[1]) / h[0]!];
      } else {
        a[0]![0] = 2;
        a[0]![1] = 1;
        rhs[0] = [(3 * (P(1)[0] - P(0)[0])) / h[0]!, (3 * (P(1)[1] - P(0)[1])) / h[0]!];
      }
    } else {
      const hl = h[n - 2]!;
      if (endTangent) {
        a[k]![k] = 1;
        rhs[k] = [(-3 * endTangent[0]) / hl, (-3 * endTangent[1]) / hl];
      } else {
        a[k]![k - 1] = 1;
        a[k]![k] = 2;
        rhs[k] = [(3 * (P(k)[0] - P(k - 1)[0])) / hl, (3 * (P(k)[1] - P(k - 1)[1])) / hl];
      }
    }
  }
  const d = solveLinear(a, rhs);
  if (!d) return null;
  return { points, derivatives: d.map((r) => [r[0]!, r[1]!] as P2), h, closed };
}

function bezier(p0: P2, p1: P2, p2: P2, p3: P2, t: number): P2 {
  const lerp = (a: P2, b: P2): P2 => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
  const a = lerp(p0, p1);
  const b = lerp(p1, p2);
  const c = lerp(p2, p3);
  return lerp(lerp(a, b), lerp(b, c));
}

function segmentControls(s: ThroughSpline, k: number): [P2, P2, P2, P2] {
  const n = s.points.length;
  const p0 = s.points[k]!;
  const p3 = s.points[(k + 1) % n]!;
  const d0 = s.derivatives[k]!;
  const d1 = s.derivatives[(k + 1) % n]!;
  const h = s.h[k]!;
  return [p0, [p0[0] + (d0[0] * h) / 3, p0[1] + (d0[1] * h) / 3], [p3[0] - (d1[0] * h) / 3, p3[1] - (d1[1] * h) / 3], p3];
}

export interface SplineEntity {
  points: P2[];
  closed?: boolean;
  kind?: string;
  degree?: number;
  weights?: number[];
  knots?: number[];
  startTangent?: P2 | null;
  endTangent?: P2 | null;
}

export function sampleSpline(spline: SplineEntity, samplesPerSegment = 24): P2[] {
  const points = spline.points.map((p) => [p[0], p[1]] as P2);
  if ((spline.kind ?? "fit") !== "fit") return sampleControlSpline(spline);
  const s = buildThroughSpline(points, !!spline.closed, spline.startTangent, spline.endTangent);
  if (!s) return points;
  const out: P2[] = [points[0]!];
  const segments = s.closed ? points.length : points.length - 1;
  for (let k = 0; k < segments; k++) {
    const c = segmentControls(s, k);
    for (let i = 1; i <= samplesPerSegment; i++) out.push(bezier(...c, i / samplesPerSegment));
  }
  return out;
}

function sampleControlSpline(spline: SplineEntity): P2[] {
  const out: P2[] = [];
  controlSplineSteps(spline, (x, y) => void out.push([x, y]));
  return out;
}

// De Boor's points of one sample, homogeneous (x·w, y·w, w) at 3j…3j+2, in
// one array for all samples of all splines: a large imported drawing samples
// millions of points, and small arrays for each of them (or a few for each
// spline) were garbage by the hundred megabytes.
let deBoorScratch = new Float64Array(12);

/** The points a spline of control points is drawn through, handed to `visit` one by one, with no array made for each. */
export function controlSplineSteps(spline: SplineEntity, visit: (x: number, y: number) => void): void {
  const given = spline.points;
  const n = given.length;
  const p = Math.min(spline.degree ?? 3, n - 1);
  if (p < 1) {
    for (const q of given) visit(q[0], q[1]);
    return;
  }
  // A closed spline without knots runs on through its first `p` points again.
  const weights = spline.weights && spline.weights.length === n ? spline.weights : null;
  let knots = spline.knots;
  let m = n;
  if (!knots) {
    if (spline.closed) {
      m = n + p;
      knots = Array.from({ length: m + p + 1 }, (_, i) => i);
    } else {
      knots = [...new Array<number>(p + 1).fill(0), ...Array.from({ length: n - p - 1 }, (_, i) => i + 1), ...new Array<number>(p + 1).fill(n - p)];
    }
  }
  if (knots.length !== m + p + 1) {
    for (const q of given) visit(q[0], q[1]);
    return;
  }
  const t0 = knots[p]!;
  const t1 = knots[m]!;
  // 24 samples for each knot span the curve runs through: a span of a
  // repeated knot is empty, so a spline written piece by piece (each inner
  // knot repeated to the degree, as imported drawings are) is not drawn with
  // three times the points for the same curve.
  let spans = 0;
  for (let k = p; k < m; k++) if (knots[k]! < knots[k + 1]!) spans++;
  const L = Math.max(8, 24 * spans);
  if (deBoorScratch.length < 3 * (p + 1)) deBoorScratch = new Float64Array(3 * (p + 1));
  const d = deBoorScratch;
  for (let i = 0; i <= L; i++) {
    const t = t0 + ((t1 - t0) * i) / L;
    let span = p;
    for (let k = p; k < m; k++) if (knots[k]! <= t && t < knots[k + 1]!) span = k;
    if (t >= t1) {
      span = m - 1;
      while (span > p && knots[span] === knots[span + 1]) span--;
    }
    for (let j = 0; j <= p; j++) {
      const at = (span - p + j) % n;
      const q = given[at]!;
      const w = weights ? weights[at]! : 1;
      d[3 * j] = q[0] * w;
      d[3 * j + 1] = q[1] * w;
      d[3 * j + 2] = w;
    }
    for (let r = 1; r <= p; r++) {
      for (let j = p; j >= r; j--) {
        const i0 = span - p + j;
        const denom = knots[i0 + p - r + 1]! - knots[i0]!;
        const alpha = denom === 0 ? 0 : (t - knots[i0]!) / denom;
        for (let c = 0; c < 3; c++) d[3 * j + c] = (1 - alpha) * d[3 * (j - 1) + c]! + alpha * d[3 * j + c]!;
      }
    }
    visit(d[3 * p]! / d[3 * p + 2]!, d[3 * p + 1]! / d[3 * p + 2]!);
  }
}

/** The tangent a new handle at one end of a through-points spline receives. */
export function splineEndHandle(spline: SplineEntity, end: "start" | "end"): P2 {
  const s = buildThroughSpline(spline.points, false, null, null);
  if (!s) return [1, 0];
  const last = s.points.length - 2;
  const c = segmentControls(s, end === "start" ? 0 : last);
  return end === "start" ? sub(c[1], c[0]) : sub(c[2], c[3]);
}

function ellipseFrame(center: P2, major: P2, minorRadius: number) {
  const a = dist(major, center);
  const u: P2 = a > 0 ? [(major[0] - center[0]) / a, (major[1] - center[1]) / a] : [1, 0];
  const n: P2 = [-u[1], u[0]];
  const at = (phi: number): P2 => [
    center[0] + u[0] * a * Math.cos(phi) + n[0] * minorRadius * Math.sin(phi),
    center[1] + u[1] * a * Math.cos(phi) + n[1] * minorRadius * Math.sin(phi),
  ];
  const param = (q: P2) => {
    const d = sub(q, center);
    return Math.atan2((d[0] * n[0] + d[1] * n[1]) / minorRadius, (d[0] * u[0] + d[1] * u[1]) / a);
  };
  return { at, param };
}

export type TextOutlines = Record<string, P2[][]>;

/** Polylines of a curve kind; lines, arcs and circles are drawn directly and give nothing here. */
export function sampleEntity(e: SketchEntity, outlines?: TextOutlines): P2[][] {
  const num = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  const pt = (v: unknown): P2 => (Array.isArray(v) ? [num(v[0]), num(v[1])] : [0, 0]);
  switch (e.type) {
    case "spline":
      return [sampleSpline({ ...(e as unknown as SplineEntity), points: (Array.isArray(e.points) ? e.points : []).map(pt) })];
    case "ellipse": {
      const f = ellipseFrame(pt(e.center), pt(e.major), num(e.minorRadius));
      return [Array.from({ length: 145 }, (_, i) => f.at((TAU * i) / 144))];
    }
    case "elliptical_arc": {
      const f = ellipseFrame(pt(e.center), pt(e.major), num(e.minorRadius));
      const phi0 = f.param(pt(e.start));
      let sweep = reduceTurn(f.param(pt(e.end)) - phi0);
      if (sweep === 0) sweep = TAU;
      const k = Math.max(8, Math.ceil((sweep / TAU) * 144));
      return [Array.from({ length: k + 1 }, (_, i) => f.at(phi0 + (sweep * i) / k))];
    }
    case "slot": {
      const s = pt(e.start);
      const t = pt(e.end);
      const r = num(e.width) / 2;
      if (dist(s, t) < 1e-12) return [circleSteps(s, r, 0, TAU, 72)];
      const alpha = Math.atan2(t[1] - s[1], t[0] - s[0]);
      const first = circleSteps(t, r, alpha - Math.PI / 2, Math.PI, 36);
      const second = circleSteps(s, r, alpha + Math.PI / 2, Math.PI, 36);
      return [[...first, ...second, first[0]!]];
    }
    case "arc_slot": {
      const c = pt(e.center);
      const s = pt(e.start);
      const r = num(e.width) / 2;
      const R = dist(s, c);
      const a0 = Math.atan2(s[1] - c[1], s[0] - c[0]);
      const endP = pt(e.end);
      let sweep = reduceTurn(Math.atan2(endP[1] - c[1], endP[0] - c[0]) - a0);
      if (sweep === 0) sweep = TAU;
      const a1 = a0 + sweep;
      const E: P2 = [c[0] + R * Math.cos(a1), c[1] + R * Math.sin(a1)];
      const k = Math.max(8, Math.ceil((sweep / TAU) * 96));
      return [[
        ...circleSteps(c, R + r, a0, sweep, k),
        ...circleSteps(E, r, a1, Math.PI, 24),
        ...circleSteps(c, Math.max(R - r, 0), a1, -sweep, k),
        ...circleSteps(s, r, a0 + Math.PI, Math.PI, 24),
      ]];
    }
    case "conic": {
      const a = pt(e.start);
      const b = pt(e.end);
      const c = pt(e.control);
      const rho = num(e.rho, 0.5);
      const w = rho / (1 - rho);
      return [Array.from({ length: 49 }, (_, i) => {
        const t = i / 48;
        const b0 = (1 - t) ** 2;
        const b1 = 2 * t * (1 - t) * w;
        const b2 = t * t;
        const den = b0 + b1 + b2;
        return [(b0 * a[0] + b1 * c[0] + b2 * b[0]) / den, (b0 * a[1] + b1 * c[1] + b2 * b[1]) / den] as P2;
      })];
    }
    case "text": {
      const loops = outlines?.[e.id];
      if (loops && loops.length > 0) return loops.filter((l) => l.length > 0).map((l) => [...l, l[0]!]);
      const at = pt(e.at);
      const height = num(e.height, 1);
      const W = Math.max(1, typeof e.text === "string" ? [...e.text].length : 0) * height * 0.62;
      const x = e.align === "center" ? -W / 2 : e.align === "right" ? -W : 0;
      const angle = (num(e.angle) * Math.PI) / 180;
      const place = ([px, py]: P2): P2 => [at[0] + px * Math.cos(angle) - py * Math.sin(angle), at[1] + px * Math.sin(angle) + py * Math.cos(angle)];
      return [([[x, 0], [x + W, 0], [x + W, height], [x, height], [x, 0]] as P2[]).map(place)];
    }
    default:
      return [];
  }
}

// ---- distances

export function nearestOnPolyline(point: P2, polyline: P2[]): { distance: number; point: P2 } {
  if (polyline.length === 0) return { distance: Infinity, point };
  if (polyline.length === 1) return { distance: dist(point, polyline[0]!), point: polyline[0]! };
  let best = { distance: Infinity, point: polyline[0]! };
  for (let i = 1; i < polyline.length; i++) {
    const a = polyline[i - 1]!;
    const b = polyline[i]!;
    const ab = sub(b, a);
    const len2 = ab[0] ** 2 + ab[1] ** 2;
    const t = len2 === 0 ? 0 : Math.min(1, Math.max(0, ((point[0] - a[0]) * ab[0] + (point[1] - a[1]) * ab[1]) / len2));
    const q: P2 = [a[0] + ab[0] * t, a[1] + ab[1] * t];
    const d = dist(point, q);
    if (d < best.distance) best = { distance: d, point: q };
  }
  return best;
}

export function entityDistance(e: SketchEntity, p: P2): number {
  const pt = (v: unknown): P2 => (Array.isArray(v) ? [Number(v[0]), Number(v[1])] : [0, 0]);
  switch (e.type) {
    case "point":
      return dist(p, pt(e.at));
    case "line":
      return nearestOnPolyline(p, [pt(e.start), pt(e.end)]).distance;
    case "arc": {
      const c = pt(e.center);
      const s = pt(e.start);
      const t = pt(e.end);
      const r = dist(s, c);
      const a0 = Math.atan2(s[1] - c[1], s[0] - c[0]);
      const sweep = reduceTurn(Math.atan2(t[1] - c[1], t[0] - c[0]) - a0) || TAU;
      const at = reduceTurn(Math.atan2(p[1] - c[1], p[0] - c[0]) - a0);
      return at <= sweep ? Math.abs(dist(p, c) - r) : Math.min(dist(p, s), dist(p, t));
    }
    case "circle":
      return Math.abs(dist(p, pt(e.center)) - Number(e.radius));
    default:
      return Math.min(Infinity, ...sampleEntity(e).map((l) => nearestOnPolyline(p, l).distance));
  }
}

// ---- profile loops

export function signedArea(points: P2[]): number {
  let a = 0;
  for (let i = 0; i < points.length; i++) {
    const p = points[i]!;
    const q = points[(i + 1) % points.length]!;
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

export function pointInPolygon(p: P2, poly: P2[]): boolean {
  let inside = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const a = poly[i]!;
    const b = poly[j]!;
    if (a[1] > p[1] !== b[1] > p[1] && p[0] < ((b[0] - a[0]) * (p[1] - a[1])) / (b[1] - a[1]) + a[0]) inside = !inside;
  }
  return inside;
}

/** A loop is a hole when an odd number of strictly larger loops contain its first point. */
export function loopHoleFlags(loops: P2[][]): boolean[] {
  const areas = loops.map((l) => Math.abs(signedArea(l)));
  return loops.map((l, i) => {
    const first = l[0];
    if (!first) return false;
    let count = 0;
    loops.forEach((other, j) => {
      if (j !== i && areas[j]! > areas[i]! && pointInPolygon(first, other)) count++;
    });
    return count % 2 === 1;
  });
}

const round3 = (x: number) => {
  const r = Math.round(x * 1000) / 1000;
  return Object.is(r, -0) ? 0 : r;
};
export { round3 };

class ProfileError extends Error {}

export interface ProfileResult {
  loops: Array<{ index: number; points: P2[]; hole: boolean }>;
  errors: Array<{ index: number; message: string }>;
}

export function profileLoops(profiles: Array<Record<string, unknown>>, resolver?: Resolver, segmentsPerTurn = 48): ProfileResult {
  const built: Array<{ index: number; points: P2[] }> = [];
  const errors: ProfileResult["errors"] = [];
  const arcSteps = (sweep: number) => Math.max(2, Math.ceil((Math.abs(sweep) / TAU) * segmentsPerTurn));
  profiles.forEach((profile, index) => {
    const P = `Profile ${index + 1}`;
    const value = (v: unknown, label: string, fallback?: number): number => {
      if (v === undefined || v === null || v === "") {
        if (fallback !== undefined) return fallback;
        throw new ProfileError(`${label} is required`);
      }
      try {
        return evaluateValue(v as StoredValue, resolver);
      } catch (error) {
        throw new ProfileError(`${label}: ${(error as Error).message}`);
      }
    };
    const point = (v: unknown, name: string, fallback?: P2): P2 => {
      if (!Array.isArray(v)) {
        if (fallback) return fallback;
        throw new ProfileError(`${P}: ${name} is required`);
      }
      return [value(v[0], `${P} ${name} u`), value(v[1], `${P} ${name} v`)];
    };
    const positive = (v: unknown, name: string) => {
      const x = value(v, `${P} ${name}`);
      if (!(x > 0)) throw new ProfileError(`${P}: ${name} must be greater than 0 (got ${round3(x)})`);
      return x;
    };
    const arcPoints = (c: P2, r: number, from: number, sweep: number) => circleSteps(c, r, from, sweep, arcSteps(sweep));
    try {
      let pts: P2[];
      switch (profile.kind) {
        case "rect": {
          const w = positive(profile.width, "width");
          const h = positive(profile.height, "height");
          const r = value(profile.cornerRadius, `${P} corner radius`, 0);
          let x0: number;
          let y0: number;
          if (profile.center === undefined && profile.corner !== undefined) [x0, y0] = point(profile.corner, "corner");
          else {
            const c = point(profile.center, "center", [0, 0]);
            x0 = c[0] - w / 2;
            y0 = c[1] - h / 2;
          }
          const x1 = x0 + w;
          const y1 = y0 + h;
          if (r < 0) throw new ProfileError(`${P}: corner radius must not be negative`);
          const half = Math.min(w, h) / 2;
          if (r > 0 && r >= half - 1e-6) throw new ProfileError(`${P}: corner radius must be less than half the smaller side (${round3(half)})`);
          if (r <= 1e-6) pts = [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];
          else {
            const q = Math.PI / 2;
            pts = [
              ...arcPoints([x1 - r, y0 + r], r, -q, q),
              ...arcPoints([x1 - r, y1 - r], r, 0, q),
              ...arcPoints([x0 + r, y1 - r], r, q, q),
              ...arcPoints([x0 + r, y0 + r], r, 2 * q, q),
            ];
          }
          break;
        }
        case "circle": {
          const c = point(profile.center, "center", [0, 0]);
          const r = profile.radius !== undefined && profile.radius !== null && profile.radius !== "" ? positive(profile.radius, "radius") : positive(profile.diameter, "diameter") / 2;
          pts = arcPoints(c, r, 0, TAU).slice(0, -1);
          break;
        }
        case "polygon": {
          const c = point(profile.center, "center", [0, 0]);
          const sides = Math.round(value(profile.sides, `${P} sides`));
          if (!(sides >= 3)) throw new ProfileError(`${P}: a polygon needs at least 3 sides`);
          const r = positive(profile.radius, "radius");
          const rot = value(profile.rotation, `${P} rotation`, 0);
          pts = Array.from({ length: sides }, (_, k) => {
            const a = ((rot + (360 * k) / sides) * Math.PI) / 180;
            return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)] as P2;
          });
          break;
        }
        case "slot": {
          const c = point(profile.center, "center", [0, 0]);
          const len = positive(profile.length, "length");
          const w = positive(profile.width, "width");
          const ang = (value(profile.angle, `${P} angle`, 0) * Math.PI) / 180;
          const local = [
            ...arcPoints([len / 2, 0], w / 2, -Math.PI / 2, Math.PI),
            ...arcPoints([-len / 2, 0], w / 2, Math.PI / 2, Math.PI),
          ];
          pts = local.map(([x, y]) => [c[0] + x * Math.cos(ang) - y * Math.sin(ang), c[1] + x * Math.sin(ang) + y * Math.cos(ang)] as P2);
          break;
        }
        case "path": {
          const start = point(profile.start, "start");
          const segments = Array.isArray(profile.segments) ? (profile.segments as Array<Record<string, unknown>>) : [];
          if (segments.length === 0) throw new ProfileError(`${P}: a path needs at least one segment`);
          pts = [start];
          let cur = start;
          segments.forEach((seg, i) => {
            const k = i + 1;
            if (seg && Array.isArray(seg.line)) {
              cur = point(seg.line, `segment ${k}`);
              pts.push(cur);
            } else if (seg && seg.arc && typeof seg.arc === "object") {
              const arc = seg.arc as Record<string, unknown>;
              const through = point(arc.through, `segment ${k} through`);
              const to = point(arc.to, `segment ${k} end`);
              const arcPts = threePointArc(cur, through, to, arcSteps);
              if (!arcPts) throw new ProfileError(`${P} segment ${k}: arc points are collinear`);
              pts.push(...arcPts.slice(1));
              cur = to;
            } else {
              throw new ProfileError(`${P}: segment ${k} must be a line or an arc`);
            }
          });
          if (dist(pts[pts.length - 1]!, start) <= 1e-6) pts.pop();
          if (Math.abs(signedArea(pts)) < 1e-6) throw new ProfileError(`${P}: the path encloses no area`);
          break;
        }
        default:
          throw new ProfileError(`${P}: unknown profile kind "${String(profile.kind)}"`);
      }
      built.push({ index, points: pts });
    } catch (error) {
      if (!(error instanceof ProfileError)) throw error;
      errors.push({ index, message: error.message });
    }
  });
  const holes = loopHoleFlags(built.map((b) => b.points));
  return { loops: built.map((b, i) => ({ ...b, hole: holes[i]! })), errors };
}

/** The arc from a through b to c, ends exactly a and c; null for collinear points. */
function threePointArc(a: P2, b: P2, c: P2, steps: (sweep: number) => number): P2[] | null {
  const det = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (Math.abs(det) < 1e-6) return null;
  const sq = (p: P2) => p[0] ** 2 + p[1] ** 2;
  const center: P2 = [
    (sq(a) * (b[1] - c[1]) + sq(b) * (c[1] - a[1]) + sq(c) * (a[1] - b[1])) / det,
    (sq(a) * (c[0] - b[0]) + sq(b) * (a[0] - c[0]) + sq(c) * (b[0] - a[0])) / det,
  ];
  const ang = (p: P2) => Math.atan2(p[1] - center[1], p[0] - center[0]);
  const a0 = ang(a);
  const ccwTo = (p: P2) => reduceTurn(ang(p) - a0);
  const ccw = ccwTo(b) < ccwTo(c);
  const sweep = ccw ? ccwTo(c) : ccwTo(c) - TAU;
  const r = dist(a, center);
  const pts = circleSteps(center, r, a0, sweep, steps(sweep));
  pts[0] = a;
  pts[pts.length - 1] = c;
  return pts;
}

// ---- frames

export interface PlaneFrame {
  origin: P3;
  u: P3;
  v: P3;
  normal: P3;
}

const dot3 = (a: P3, b: P3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross3 = (a: P3, b: P3): P3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const scale3 = (a: P3, s: number): P3 => [a[0] * s, a[1] * s, a[2] * s];
const add3 = (a: P3, b: P3): P3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub3 = (a: P3, b: P3): P3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];

export function baseFrame(name: "XY" | "XZ" | "YZ", offset = 0): PlaneFrame {
  const axes: Record<string, [P3, P3, P3]> = {
    XY: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    XZ: [[1, 0, 0], [0, 0, 1], [0, -1, 0]],
    YZ: [[0, 1, 0], [0, 0, 1], [1, 0, 0]],
  };
  const [u, v, normal] = axes[name]!;
  return { origin: scale3(normal, offset), u, v, normal };
}

export function explicitFrame(origin: P3, normal: P3, xDir?: P3): PlaneFrame {
  const len = Math.hypot(...normal);
  if (!(len > 1e-12)) throw new Error("plane normal must be non-zero");
  const n = scale3(normal, 1 / len);
  const x = xDir ?? (Math.abs(n[0]) > 0.99 ? [0, 1, 0] : [1, 0, 0]);
  const projected = sub3(x, scale3(n, dot3(x, n)));
  const plen = Math.hypot(...projected);
  if (!(plen > 1e-12)) throw new Error("plane xDir must not be parallel to the normal");
  const u = scale3(projected, 1 / plen);
  return { origin, u, v: cross3(n, u), normal: n };
}

export function faceFrame(point: P3, normal: P3): PlaneFrame {
  const len = Math.hypot(...normal);
  const n = len > 0 ? scale3(normal, 1 / len) : normal;
  return explicitFrame(scale3(n, dot3(point, n)), normal);
}

export const offsetFrame = (f: PlaneFrame, distance: number): PlaneFrame => ({ ...f, origin: add3(f.origin, scale3(f.normal, distance)) });

export const planeToModel = (f: PlaneFrame, u: number, v: number, w = 0): P3 =>
  add3(add3(add3(f.origin, scale3(f.u, u)), scale3(f.v, v)), scale3(f.normal, w));

export function modelToPlane(f: PlaneFrame, p: P3): P2 {
  const d = sub3(p, f.origin);
  return [dot3(d, f.u), dot3(d, f.v)];
}
