// Surface analysis on the interface side: the shell's curvature fields,
// combs and continuity reports are checked and normalised here, values turn
// into colours, comb lines and markers, and the report is named for export.
import type { KdmMesh } from "../../mesh/kdm";
import { closestOnTriangle } from "./measure";

type V3 = [number, number, number];

export class SurfaceError extends Error {
  readonly code = "internal";
  constructor(what: "curvature field" | "curvature combs" | "surface report") {
    super(`unexpected ${what} response from the surface analysis`);
    this.name = "SurfaceError";
  }
}

export const kCurvatureKinds: ReadonlyArray<{ id: string; label: string; unit: string }> = [
  { id: "gaussian", label: "Gaussian", unit: "1/mm²" },
  { id: "mean", label: "Mean", unit: "1/mm" },
  { id: "max", label: "Maximum", unit: "1/mm" },
  { id: "min", label: "Minimum", unit: "1/mm" },
  { id: "maxAbs", label: "Max. absolute", unit: "1/mm" },
];
export const kLevels = ["G2", "G1", "G0", "none"] as const;
export type Level = (typeof kLevels)[number];

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const fin = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const finOrNull = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
const isV3 = (v: unknown): v is V3 => Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x));
const text = (v: unknown, d = "") => (typeof v === "string" ? v : d);
const level = (v: unknown, d: Level): Level => (kLevels.includes(v as Level) ? (v as Level) : d);
const points = (v: unknown): V3[] => (Array.isArray(v) ? v.filter(isV3).map((p) => [...p] as V3) : []);

// ---- fields

export interface CurvatureField {
  bodyId: string;
  kind: string;
  values: number[];
  min: number;
  max: number;
  p5: number;
  p95: number;
  exact: boolean;
  unknown: number;
}

export function normalizeField(raw: unknown): CurvatureField {
  if (!isObj(raw) || !Array.isArray(raw.values)) throw new SurfaceError("curvature field");
  const min = fin(raw.min);
  const max = fin(raw.max);
  return {
    bodyId: text(raw.bodyId),
    kind: kCurvatureKinds.some((k) => k.id === raw.kind) ? (raw.kind as string) : "mean",
    values: raw.values.map((v) => (typeof v === "number" ? v : Number.NaN)),
    min,
    max,
    p5: fin(raw.p5, min),
    p95: fin(raw.p95, max),
    exact: raw.exact !== false,
    unknown: fin(raw.unknown),
  };
}

/** Fields kept by (model, revision, body, kind); the oldest inserted goes first past 24. */
export class FieldCache {
  private readonly entries = new Map<string, CurvatureField>();
  constructor(private readonly limit = 24) {}
  static key(modelId: string, revision: number | null | undefined, bodyId: string, kind: string): string {
    return JSON.stringify([modelId, revision ?? 0, bodyId, kind]);
  }
  get(key: string): CurvatureField | undefined {
    return this.entries.get(key);
  }
  set(key: string, field: CurvatureField): void {
    this.entries.delete(key);
    this.entries.set(key, field);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
  }
  get size(): number {
    return this.entries.size;
  }
}

const diverging = (kind: string) => kind === "gaussian" || kind === "mean";

/** The colour range of the map from the bodies' statistics and the user's bounds. */
export function curvatureRange(fields: readonly CurvatureField[], kind: string, settings: { auto: boolean; min: number | null; max: number | null }): { lo: number; hi: number } | null {
  const usable = fields.filter((f) => [f.p5, f.p95, f.min, f.max].every(Number.isFinite));
  if (usable.length === 0) return null;
  const p5 = Math.min(...usable.map((f) => f.p5));
  const p95 = Math.max(...usable.map((f) => f.p95));
  const min = Math.min(...usable.map((f) => f.min));
  const max = Math.max(...usable.map((f) => f.max));
  const a = Number.isFinite(p5) ? p5 : Number.isFinite(min) ? min : 0;
  const b = Number.isFinite(p95) ? p95 : Number.isFinite(max) ? max : 0;
  let lo: number;
  let hi: number;
  if (diverging(kind)) {
    hi = Math.max(Math.abs(a), Math.abs(b));
    lo = -hi;
  } else {
    lo = Math.min(a, b);
    hi = Math.max(a, b);
  }
  if (!settings.auto) {
    if (settings.min !== null && Number.isFinite(settings.min)) lo = settings.min;
    if (settings.max !== null && Number.isFinite(settings.max)) hi = settings.max;
  }
  if (hi < lo) [lo, hi] = [hi, lo];
  if (hi - lo < 1e-12) {
    const d = Math.max(Math.abs(hi) * 0.001, 1e-9);
    lo -= d;
    hi += d;
  }
  return { lo, hi };
}

const kSequential: Array<[number, V3]> = [
  [0, [0.17, 0.22, 0.65]],
  [0.25, [0.1, 0.62, 0.82]],
  [0.5, [0.24, 0.72, 0.36]],
  [0.75, [0.95, 0.82, 0.2]],
  [1, [0.84, 0.16, 0.12]],
];
const kNegative: V3 = [0.13, 0.33, 0.78];
const kZero: V3 = [0.93, 0.93, 0.93];
const kPositive: V3 = [0.82, 0.14, 0.12];
export const kUnknownColour: V3 = [0.62, 0.64, 0.68];
const lerp = (a: V3, b: V3, t: number): V3 => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
const clamp01 = (t: number) => Math.min(1, Math.max(0, t));

export function curvatureColour(v: number, kind: string, range: { lo: number; hi: number }): V3 {
  if (!Number.isFinite(v)) return kUnknownColour;
  const { lo, hi } = range;
  if (diverging(kind)) {
    if (v < 0) return lerp(kZero, kNegative, lo >= 0 ? 1 : clamp01(v / lo));
    if (hi <= 0) return v > 0 ? kPositive : kZero;
    return lerp(kZero, kPositive, clamp01(v / hi));
  }
  const s = clamp01((v - lo) / (hi - lo));
  for (let i = 1; i < kSequential.length; i++) {
    const [p0, c0] = kSequential[i - 1]!;
    const [p1, c1] = kSequential[i]!;
    if (s <= p1) return lerp(c0, c1, (s - p0) / (p1 - p0));
  }
  return kSequential.at(-1)![1];
}

/** Per-vertex RGB floats of a field. */
export function fieldColours(field: CurvatureField, range: { lo: number; hi: number }): Float32Array {
  const out = new Float32Array(field.values.length * 3);
  field.values.forEach((v, i) => out.set(curvatureColour(v, field.kind, range), 3 * i));
  return out;
}

/** Legend and readout numbers. */
export function legendNumber(v: number): string {
  if (!Number.isFinite(v)) return "–";
  if (v === 0) return "0";
  const a = Math.abs(v);
  if (a >= 10000 || a < 0.001) return v.toExponential(2);
  return String(Number(v.toPrecision(3)));
}

export function legendLabels(kind: string, range: { lo: number; hi: number }): Array<{ at: number; text: string }> {
  const out = [{ at: 0, text: legendNumber(range.lo) }];
  if (diverging(kind) && range.lo < 0 && range.hi > 0) out.push({ at: -range.lo / (range.hi - range.lo), text: "0" });
  out.push({ at: 1, text: legendNumber(range.hi) });
  return out;
}

export function readoutText(value: number | null, kind: string): string {
  if (value === null || !Number.isFinite(value)) return "Hover the model for the local radius";
  const unit = kCurvatureKinds.find((k) => k.id === kind)?.unit ?? "1/mm";
  if (Math.abs(value) < 1e-9) return `${legendNumber(value)} ${unit} · flat`;
  const r = kind === "gaussian" ? 1 / Math.sqrt(Math.abs(value)) : 1 / Math.abs(value);
  return `${legendNumber(value)} ${unit} · R ${legendNumber(r)} mm`;
}

/** The field at a surface point from its triangle's vertex values and barycentric weights. */
export function interpolateField(values: readonly number[], corners: [number, number, number], weights: [number, number, number]): number {
  const vs = corners.map((c) => values[c]);
  if (vs.some((v) => typeof v !== "number" || !Number.isFinite(v))) return Number.NaN;
  return vs[0]! * weights[0] + vs[1]! * weights[1] + vs[2]! * weights[2];
}

// ---- combs

export interface Comb {
  bodyId: string;
  edgeId: number;
  points: V3[];
  dirs: V3[];
  curvature: number[];
}

export function normalizeCombs(raw: unknown, requestedBody: string): Comb[] {
  if (!Array.isArray(raw)) throw new SurfaceError("curvature combs");
  return raw.filter(isObj).map((c) => {
    const ps = Array.isArray(c.points) ? c.points : [];
    const ds = Array.isArray(c.dirs) ? c.dirs : [];
    const ks = Array.isArray(c.curvature) ? c.curvature : [];
    const n = Math.min(ps.length, ds.length, ks.length);
    const comb: Comb = { bodyId: text(c.bodyId, requestedBody), edgeId: fin(c.edgeId), points: [], dirs: [], curvature: [] };
    for (let i = 0; i < n; i++) {
      if (isV3(ps[i]) && isV3(ds[i]) && typeof ks[i] === "number" && Number.isFinite(ks[i])) {
        comb.points.push([...(ps[i] as V3)] as V3);
        comb.dirs.push([...(ds[i] as V3)] as V3);
        comb.curvature.push(ks[i] as number);
      }
    }
    return comb;
  });
}

/** Edges bounding a face: first, last and middle points each within tol of one of its triangles. */
export function faceBoundaryEdges(mesh: KdmMesh, faceId: number, tol: number): number[] {
  const f = Array.from(mesh.faceIds).indexOf(faceId);
  if (f < 0) return [];
  const p = (i: number): V3 => [mesh.positions[3 * i]!, mesh.positions[3 * i + 1]!, mesh.positions[3 * i + 2]!];
  const start = mesh.faceRanges[2 * f]!;
  const end = start + mesh.faceRanges[2 * f + 1]!;
  const tris: V3[][] = [];
  for (let k = start; k + 2 < end; k += 3) tris.push([p(mesh.indices[k]!), p(mesh.indices[k + 1]!), p(mesh.indices[k + 2]!)]);
  const near = (q: V3) =>
    tris.some((t) => {
      for (let a = 0; a < 3; a++) {
        const lo = Math.min(t[0]![a]!, t[1]![a]!, t[2]![a]!) - tol;
        const hi = Math.max(t[0]![a]!, t[1]![a]!, t[2]![a]!) + tol;
        if (q[a]! < lo || q[a]! > hi) return false;
      }
      const c = closestOnTriangle(q, t[0]!, t[1]!, t[2]!);
      return Math.hypot(c[0] - q[0], c[1] - q[1], c[2] - q[2]) <= tol;
    });
  const out: number[] = [];
  for (let e = 0; e < mesh.edgeCount; e++) {
    const s = mesh.edgeRanges[2 * e]!;
    const n = mesh.edgeRanges[2 * e + 1]!;
    if (n < 2) continue;
    const ep = (i: number): V3 => [mesh.edgePoints[3 * i]!, mesh.edgePoints[3 * i + 1]!, mesh.edgePoints[3 * i + 2]!];
    if (near(ep(s)) && near(ep(s + n - 1)) && near(ep(s + Math.floor((n - 1) / 2)))) out.push(mesh.edgeIds[e]!);
  }
  return out;
}

export const combAutoScale = (combs: readonly Comb[], modelSize: number) => {
  const k = Math.max(0, ...combs.flatMap((c) => c.curvature.map(Math.abs)));
  return k > 0 && modelSize > 0 ? (0.08 * modelSize) / k : 1;
};

/** Teeth every k-th sample (and the last) and the envelope through all tooth ends, as flat segment arrays. */
export function combGeometry(combs: readonly Comb[], scale: number, density: number): { teeth: number[]; envelope: number[] } {
  const k = Math.max(1, Math.round(1 / Math.min(1, Math.max(0.01, density))));
  const teeth: number[] = [];
  const envelope: number[] = [];
  for (const c of combs) {
    const ends = c.points.map((p, i) => [p[0] + c.dirs[i]![0] * c.curvature[i]! * scale, p[1] + c.dirs[i]![1] * c.curvature[i]! * scale, p[2] + c.dirs[i]![2] * c.curvature[i]! * scale] as V3);
    for (let i = 0; i < ends.length; i++) {
      if (i % k === 0 || i === ends.length - 1) teeth.push(...c.points[i]!, ...ends[i]!);
      if (i > 0) envelope.push(...ends[i - 1]!, ...ends[i]!);
    }
  }
  return { teeth, envelope };
}

export const multiplierAt = (s: number) => 10 ** (2 * s - 1);
export const positionOf = (m: number) => Math.min(1, Math.max(0, (Math.log10(Math.max(m, 1e-6)) + 1) / 2));
export const multiplierText = (m: number) => `${m.toFixed(1)}×`;

// ---- report

export interface SurfaceSpec {
  g0GapMm: number;
  g1AngleDeg: number;
  g2CurvatureRel: number;
  g2CurvatureAbs: number;
  sliverMinWidthMm: number;
  rippleCurvatureTol: number;
  nearMissAngleDeg: number;
  required: string;
}

export const kSpecDefaults: SurfaceSpec = { g0GapMm: 0.001, g1AngleDeg: 0.1, g2CurvatureRel: 0.05, g2CurvatureAbs: 0.0001, sliverMinWidthMm: 0.05, rippleCurvatureTol: 0.001, nearMissAngleDeg: 2, required: "G1" };

export interface ReportEdge {
  bodyId: string;
  edgeId: number;
  faceA: number;
  faceB: number;
  achieved: Level;
  maxGapMm: number;
  maxAngleDeg: number;
  maxCurvatureDiff: number;
  maxCurvatureRel: number;
  worstPoint: V3 | null;
  passes: boolean;
  maxCurveOffsetMm: number;
  seam: boolean;
}

export interface ReportFace {
  bodyId: string;
  faceId: number;
  surfaceType: string;
  areaMm2: number;
  minRadiusMm: number | null;
  widthMm: number;
  sliver: boolean;
  ripples: V3[];
  singularities: V3[];
  knotJumps: V3[];
  internalContinuity: Level;
  internalCurvatureJump: number;
  internalAngleDeg: number;
}

export interface ReportIssue {
  kind: string;
  severity: "error" | "warning" | "info";
  bodyId?: string;
  faceId?: number;
  edgeId?: number;
  point?: V3;
  message: string;
}

export interface SurfaceReport {
  schemaVersion: number;
  modelId: string;
  revision: number | null;
  spec: SurfaceSpec;
  elapsedMs: number;
  edges: ReportEdge[];
  faces: ReportFace[];
  issues: ReportIssue[];
  summary: {
    edgesChecked: number;
    byContinuity: { g0: number; g1: number; g2: number; none: number };
    failing: number;
    faces: number;
    issues: number;
    groups: Array<{ kind: string; severity: string; rule: string; count: number; minValue?: number; maxValue?: number; unit: string; issues: number[]; message: string }>;
  };
  /** The answer as received, for export. */
  raw: unknown;
}

export function normalizeReport(raw: unknown): SurfaceReport {
  if (!isObj(raw) || !Array.isArray(raw.edges)) throw new SurfaceError("surface report");
  const s = isObj(raw.spec) ? raw.spec : {};
  const spec: SurfaceSpec = { ...kSpecDefaults };
  for (const k of Object.keys(kSpecDefaults) as Array<keyof SurfaceSpec>) {
    if (k === "required") spec.required = ["G2", "G1", "G0", "none"].includes(s.required as string) ? (s.required as string) : kSpecDefaults.required;
    else (spec as unknown as Record<string, number>)[k] = fin(s[k], kSpecDefaults[k] as number);
  }
  const edges: ReportEdge[] = raw.edges.filter(isObj).map((e) => ({
    bodyId: text(e.bodyId),
    edgeId: fin(e.edgeId),
    faceA: fin(e.faceA, -1),
    faceB: fin(e.faceB, -1),
    achieved: level(e.achieved, "none"),
    maxGapMm: fin(e.maxGapMm),
    maxAngleDeg: fin(e.maxAngleDeg),
    maxCurvatureDiff: fin(e.maxCurvatureDiff),
    maxCurvatureRel: fin(e.maxCurvatureRel),
    worstPoint: isV3(e.worstPoint) ? ([...e.worstPoint] as V3) : null,
    passes: e.passes === true,
    maxCurveOffsetMm: fin(e.maxCurveOffsetMm),
    seam: e.seam === true,
  }));
  const faces: ReportFace[] = (Array.isArray(raw.faces) ? raw.faces : []).filter(isObj).map((f) => ({
    bodyId: text(f.bodyId),
    faceId: fin(f.faceId),
    surfaceType: text(f.surfaceType, "unknown"),
    areaMm2: fin(f.areaMm2),
    minRadiusMm: finOrNull(f.minRadiusMm),
    widthMm: fin(f.widthMm),
    sliver: f.sliver === true,
    ripples: points(f.ripples),
    singularities: points(f.singularities),
    knotJumps: points(f.knotJumps),
    internalContinuity: level(f.internalContinuity, "G2"),
    internalCurvatureJump: fin(f.internalCurvatureJump),
    internalAngleDeg: fin(f.internalAngleDeg),
  }));
  const issues: ReportIssue[] = (Array.isArray(raw.issues) ? raw.issues : []).filter(isObj).map((i) => {
    const issue: ReportIssue = {
      kind: text(i.kind, "issue"),
      severity: i.severity === "error" || i.severity === "info" || i.severity === "warning" ? i.severity : "warning",
      message: text(i.message),
    };
    if (typeof i.bodyId === "string") issue.bodyId = i.bodyId;
    if (typeof i.faceId === "number" && Number.isFinite(i.faceId)) issue.faceId = i.faceId;
    if (typeof i.edgeId === "number" && Number.isFinite(i.edgeId)) issue.edgeId = i.edgeId;
    if (isV3(i.point)) issue.point = [...i.point] as V3;
    return issue;
  });
  const sm = isObj(raw.summary) ? raw.summary : {};
  const by = isObj(sm.byContinuity) ? sm.byContinuity : {};
  const count = (l: Level) => edges.filter((e) => e.achieved === l).length;
  const groups = (Array.isArray(sm.groups) ? sm.groups : []).filter(isObj).map((g) => ({
    kind: text(g.kind, "issue"),
    severity: text(g.severity, "warning"),
    rule: text(g.rule),
    count: fin(g.count),
    ...(finOrNull(g.minValue) !== null ? { minValue: g.minValue as number } : {}),
    ...(finOrNull(g.maxValue) !== null ? { maxValue: g.maxValue as number } : {}),
    unit: text(g.unit),
    issues: (Array.isArray(g.issues) ? g.issues : []).filter((n): n is number => Number.isInteger(n) && (n as number) >= 0 && (n as number) < issues.length),
    message: text(g.message),
  }));
  return {
    schemaVersion: fin(raw.schemaVersion, 1),
    modelId: text(raw.modelId),
    revision: finOrNull(raw.revision),
    spec,
    elapsedMs: fin(raw.elapsedMs),
    edges,
    faces,
    issues,
    summary: {
      edgesChecked: fin(sm.edgesChecked, edges.length),
      byContinuity: { g0: fin(by.g0, count("G0")), g1: fin(by.g1, count("G1")), g2: fin(by.g2, count("G2")), none: fin(by.none, count("none")) },
      failing: fin(sm.failing, edges.filter((e) => !e.passes).length),
      faces: fin(sm.faces, faces.length),
      issues: fin(sm.issues, issues.length),
      groups,
    },
    raw,
  };
}

export const reportOutOfDate = (report: SurfaceReport, revision: number | null | undefined) => report.revision !== (revision ?? null);

const kMarkerColours: Record<string, V3> = {
  ripple: [1, 0.55, 0.05],
  singularity: [0.9, 0.1, 0.8],
  error: [0.9, 0.1, 0.1],
  warning: [0.95, 0.7, 0.05],
  info: [0.2, 0.6, 0.95],
};

/** Marker positions and colours of a report, duplicates (kind and point at 4 decimals) dropped. */
export function reportMarkers(report: SurfaceReport): { positions: number[]; colours: number[] } {
  const list: Array<{ kind: string; severity: string; point: V3 }> = [];
  for (const f of report.faces) {
    for (const p of f.ripples) list.push({ kind: "ripple", severity: "warning", point: p });
    for (const p of f.singularities) list.push({ kind: "singularity", severity: "warning", point: p });
    for (const p of f.knotJumps) list.push({ kind: "issue", severity: f.internalContinuity === "G0" ? "error" : "warning", point: p });
  }
  for (const i of report.issues) {
    if (!i.point) continue;
    const kind = i.kind.includes("ripple") ? "ripple" : i.kind.includes("singular") ? "singularity" : "issue";
    list.push({ kind, severity: i.severity, point: i.point });
  }
  const seen = new Set<string>();
  const positions: number[] = [];
  const colours: number[] = [];
  for (const m of list) {
    const key = `${m.kind}|${m.point.map((v) => v.toFixed(4)).join(",")}`;
    if (seen.has(key)) continue;
    seen.add(key);
    positions.push(...m.point);
    colours.push(...(kMarkerColours[m.kind === "issue" ? m.severity : m.kind] ?? kMarkerColours.warning!));
  }
  return { positions, colours };
}

/** The export file name: the model name without its last extension, unsafe runs turned into "-". */
export function reportFileName(modelName: string | null | undefined, report: { modelId?: string }): string {
  const base = (modelName || report.modelId || "model").replace(/\.[^.]*$/, "");
  const safe = base.replace(/[^A-Za-z0-9_.-]+/g, "-");
  return `${safe || "model"}-surface-report.json`;
}

export const reportText = (report: SurfaceReport) => JSON.stringify(report.raw ?? report, null, 2);

/** The box a report entry is framed in: the found entities' bounds grown to the point, each axis at least a quarter of the model. */
export function focusBox(bounds: { min: V3; max: V3 } | null, point: V3 | null, modelSize: number): { min: V3; max: V3 } | null {
  let min: V3 | null = bounds ? ([...bounds.min] as V3) : point ? ([...point] as V3) : null;
  let max: V3 | null = bounds ? ([...bounds.max] as V3) : point ? ([...point] as V3) : null;
  if (!min || !max) return null;
  if (point)
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k]!, point[k]!);
      max[k] = Math.max(max[k]!, point[k]!);
    }
  const least = 0.25 * modelSize;
  const lo: V3 = [0, 0, 0];
  const hi: V3 = [0, 0, 0];
  for (let k = 0; k < 3; k++) {
    const c = (min[k]! + max[k]!) / 2;
    const half = Math.max(max[k]! - min[k]!, least) / 2;
    lo[k] = c - half;
    hi[k] = c + half;
  }
  [min, max] = [lo, hi];
  return { min, max };
}

/** The failing-edge line: gap (2 significant digits), angle (2 decimals) and curvature difference in percent. */
export const edgeFigures = (e: ReportEdge) => `${Number(e.maxGapMm.toPrecision(2))} mm · ${e.maxAngleDeg.toFixed(2)}° · ${(e.maxCurvatureRel * 100).toFixed(1)}%`;

export const issueKindLabel = (kind: string) => {
  const t = kind.replace(/[_-]/g, " ");
  return t.charAt(0).toUpperCase() + t.slice(1);
};

/** A spec field as typed: empty, negative or non-numeric entries are ignored. */
export function specEntry(textValue: string, scale = 1): number | null {
  if (textValue.trim() === "") return null;
  const n = Number(textValue);
  return Number.isFinite(n) && n >= 0 ? n / scale : null;
}

export interface DownloadDeps {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  click(href: string, fileName: string): void;
}

/**
 * Hands the report to the browser as a JSON download: the page without the
 * desktop shell has no save dialog; the shell saves through its own.
 */
export function downloadReport(report: SurfaceReport, modelName: string | null | undefined, deps: DownloadDeps): string {
  const name = reportFileName(modelName, report);
  const url = deps.createObjectURL(new Blob([reportText(report)], { type: "application/json" }));
  try {
    deps.click(url, name);
  } finally {
    deps.revokeObjectURL(url);
  }
  return name;
}

/** The issue list as the panel shows it: per group at most 50 issues and how many more the export holds. */
export function issueGroupsView(report: SurfaceReport): Array<{ message: string; severity: string; issues: ReportIssue[]; more: string | null }> {
  if (report.summary.groups.length === 0) return [{ message: "", severity: "", issues: report.issues, more: null }];
  return report.summary.groups.map((g) => {
    const list = g.issues.map((i) => report.issues[i]!).filter(Boolean);
    const count = Math.max(g.count, list.length);
    return { message: g.message, severity: g.severity, issues: list.slice(0, 50), more: count > 50 ? `${count - 50} more in the exported report` : null };
  });
}
