// The three line arrays of sketches shown in 3-D (normal, selected,
// construction) for the active part, computed from its document and its
// regeneration report.
import type { Resolver } from "../expr/expressions";
import { arcPolyline, arcSteps, controlSplineSteps, profileLoops, sampleEntity, type P2, type SketchEntity, type SplineEntity } from "./geometry";

type V3 = [number, number, number];
interface Frame {
  origin: V3;
  uAxis: V3;
  vAxis: V3;
}

type Feature = Record<string, unknown> & { id?: unknown; type?: unknown; suppressed?: unknown };

const isV3 = (v: unknown): v is V3 => Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x));

/** The frame of each sketch in the report, whether the report lists them or keys them by id. */
function reportFrames(report: unknown): Map<string, Frame> {
  const out = new Map<string, Frame>();
  const sketches = (report as { sketches?: unknown } | null)?.sketches;
  const add = (id: unknown, raw: unknown) => {
    const r = raw as Record<string, unknown> | null;
    const f = (r && typeof r === "object" && r.frame && typeof r.frame === "object" ? r.frame : r) as Record<string, unknown> | null;
    if (typeof id === "string" && f && isV3(f.origin) && isV3(f.uAxis) && isV3(f.vAxis)) out.set(id, { origin: f.origin, uAxis: f.uAxis, vAxis: f.vAxis });
  };
  if (Array.isArray(sketches)) for (const s of sketches) add((s as Record<string, unknown>)?.id ?? (s as Record<string, unknown>)?.featureId, s);
  else if (sketches && typeof sketches === "object") for (const [id, s] of Object.entries(sketches)) add(id, s);
  return out;
}

function statusOf(report: unknown, id: string): string | null {
  const features = (report as { features?: unknown } | null)?.features;
  if (!Array.isArray(features)) return null;
  const f = features.find((x) => (x as { id?: unknown })?.id === id) as { status?: unknown } | undefined;
  return typeof f?.status === "string" ? f.status : null;
}

/** Sketches a live non-sketch feature names as its sketch, sections or guides. */
export function consumedSketches(features: readonly Feature[]): Set<string> {
  const out = new Set<string>();
  for (const f of features) {
    if (f.suppressed === true || f.type === "sketch") continue;
    if (typeof f.sketch === "string") out.add(f.sketch);
    for (const key of ["sections", "guides"]) {
      const list = f[key];
      if (Array.isArray(list)) for (const s of list) if (typeof s === "string") out.add(s);
    }
  }
  return out;
}

export interface SketchLineInput {
  modelId: string;
  features: readonly Feature[];
  report: unknown;
  visibility: Record<string, boolean>;
  selectedFeatureId: string | null;
  openSketchId: string | null;
  resolver?: Resolver;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const pt = (v: unknown): P2 => (Array.isArray(v) ? [num(v[0]), num(v[1])] : [0, 0]);

/** The 2-D polylines of one entity: lines as two points, circles as 96 segments, other curves sampled. */
export function entityPolylines(e: SketchEntity): P2[][] {
  switch (e.type) {
    case "point":
      return [];
    case "line":
      return [[pt(e.start), pt(e.end)]];
    case "circle": {
      const c = pt(e.center);
      const r = num(e.radius);
      return [Array.from({ length: 97 }, (_, i) => [c[0] + r * Math.cos((2 * Math.PI * i) / 96), c[1] + r * Math.sin((2 * Math.PI * i) / 96)] as P2)];
    }
    case "arc":
      return [arcPolyline({ center: pt(e.center), start: pt(e.start), end: pt(e.end) })];
    default:
      return sampleEntity(e);
  }
}

/** Runs of line coordinates in single precision, each a whole number of segments, drawn one after another. */
export type LineChunks = readonly Float32Array[];

/**
 * Line coordinates gathered in single precision, the form the GPU takes, in
 * blocks that are never copied while they grow: an imported drawing's
 * sketch draws tens of millions of coordinates, which a plain array held at
 * eight bytes apiece and more (and twice over while it grew). The blocks are
 * handed on as they are; gathering them into one array would hold every
 * coordinate twice at the moment the lines are drawn.
 */
export class CoordinateBlocks {
  private static readonly kFirstBlock = 3 * 256;
  private static readonly kLargestBlock = 3 * 65536;
  private readonly full: Float32Array[] = [];
  private block = new Float32Array(0);
  private used = 0;

  push(x: number, y: number, z: number): void {
    if (this.used === this.block.length) {
      if (this.used > 0) this.full.push(this.block);
      this.block = new Float32Array(Math.min(Math.max(2 * this.block.length, CoordinateBlocks.kFirstBlock), CoordinateBlocks.kLargestBlock));
      this.used = 0;
    }
    this.block[this.used++] = x;
    this.block[this.used++] = y;
    this.block[this.used++] = z;
  }

  /** Every coordinate pushed, in order, as the filled blocks and the used part of the last; the blocks are let go. */
  take(): Float32Array[] {
    const out = this.full.splice(0);
    if (this.used > 0) out.push(this.used === this.block.length ? this.block : this.block.slice(0, this.used));
    this.block = new Float32Array(0);
    this.used = 0;
    return out;
  }
}

/** The end points of every segment of one entity's lines, as `entityPolylines` gives them, handed to `segment`. */
function entitySegments(e: SketchEntity, segment: (x0: number, y0: number, x1: number, y1: number) => void): void {
  // The common kinds are walked point by point: made as arrays of points
  // first, an imported drawing's entities left hundreds of megabytes for
  // the collector while their lines were gathered.
  let open = false;
  let px = 0;
  let py = 0;
  const to = (x: number, y: number) => {
    if (open) segment(px, py, x, y);
    px = x;
    py = y;
    open = true;
  };
  switch (e.type) {
    case "line": {
      const a = pt(e.start);
      const b = pt(e.end);
      segment(a[0], a[1], b[0], b[1]);
      return;
    }
    case "circle": {
      const c = pt(e.center);
      const r = num(e.radius);
      for (let i = 0; i <= 96; i++) to(c[0] + r * Math.cos((2 * Math.PI * i) / 96), c[1] + r * Math.sin((2 * Math.PI * i) / 96));
      return;
    }
    case "arc":
      arcSteps({ center: pt(e.center), start: pt(e.start), end: pt(e.end) }, to);
      return;
    case "spline":
      if (((e.kind as string | undefined) ?? "fit") !== "fit") {
        controlSplineSteps({ ...(e as unknown as SplineEntity), points: (Array.isArray(e.points) ? e.points : []).map(pt) }, to);
        return;
      }
      break;
  }
  for (const line of entityPolylines(e)) {
    open = false;
    for (const p of line) to(p[0], p[1]);
  }
}

/** The active part's sketch lines in 3-D: normal, selected and construction. */
export interface SketchLines {
  normal: LineChunks;
  selected: LineChunks;
  construction: LineChunks;
}

export function sketchLineArrays(input: SketchLineInput): SketchLines {
  const out = { normal: new CoordinateBlocks(), selected: new CoordinateBlocks(), construction: new CoordinateBlocks() };
  const frames = reportFrames(input.report);
  const consumed = consumedSketches(input.features);
  for (const f of input.features) {
    const id = typeof f.id === "string" ? f.id : null;
    if (!id || f.type !== "sketch" || f.suppressed === true || id === input.openSketchId) continue;
    const stored = input.visibility[`${input.modelId}:${id}`];
    if (!(stored ?? !consumed.has(id))) continue;
    const frame = frames.get(id);
    if (!frame || statusOf(input.report, id) === "error") continue;
    const body = (f.sketch && typeof f.sketch === "object" ? f.sketch : f) as Record<string, unknown>;
    const to3 = (target: CoordinateBlocks, x: number, y: number) =>
      target.push(
        frame.origin[0] + x * frame.uAxis[0] + y * frame.vAxis[0],
        frame.origin[1] + x * frame.uAxis[1] + y * frame.vAxis[1],
        frame.origin[2] + x * frame.uAxis[2] + y * frame.vAxis[2],
      );
    const segmentInto = (target: CoordinateBlocks) => (x0: number, y0: number, x1: number, y1: number) => {
      to3(target, x0, y0);
      to3(target, x1, y1);
    };
    const push = (target: CoordinateBlocks, lines: P2[][]) => {
      for (const line of lines) {
        for (let k = 0; k + 1 < line.length; k++) {
          to3(target, line[k]![0], line[k]![1]);
          to3(target, line[k + 1]![0], line[k + 1]![1]);
        }
      }
    };
    // Each entity's points go out as they are sampled (solid and dashed lines
    // land in different arrays, so the order within each stays): the sampled
    // points of a whole imported drawing are never held at once.
    const solid = id === input.selectedFeatureId ? out.selected : out.normal;
    const profiles = Array.isArray(body.profiles) ? (body.profiles as Array<Record<string, unknown>>) : [];
    if (profiles.length) push(solid, profileLoops(profiles, input.resolver).loops.map((loop) => [...loop.points, loop.points[0]!]));
    const toSolid = segmentInto(solid);
    const toConstruction = segmentInto(out.construction);
    for (const e of Array.isArray(body.entities) ? (body.entities as SketchEntity[]) : []) {
      if (!e || typeof e !== "object") continue;
      entitySegments(e, e.construction ? toConstruction : toSolid);
    }
  }
  return { normal: out.normal.take(), selected: out.selected.take(), construction: out.construction.take() };
}
