// The three line arrays of sketches shown in 3-D (normal, selected,
// construction) for the active part, computed from its document and its
// regeneration report.
import type { Resolver } from "../expr/expressions";
import { kRoundStride, kStripRestart, type LineStrips, type RoundInstances, type SketchLineRuns, type StripBlock } from "../viewport/overlay_layers";
import { arcPolyline, controlSplineSteps, profileLoops, sampleEntity, turnFrom, turnSteps, turnSweep, type P2, type SketchEntity, type SplineEntity } from "./geometry";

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
/** Whether `pt` would read this value as it is. */
const isPoint = (v: unknown): v is P2 => Array.isArray(v) && typeof v[0] === "number" && Number.isFinite(v[0]) && typeof v[1] === "number" && Number.isFinite(v[1]);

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

/**
 * The first `length` values of `values`, whose memory is given back at once
 * where the engine can move a buffer's contents: a slice would leave the
 * whole block to the collector, which an imported drawing's import does not
 * meet before the page has drawn it.
 */
function trimmed<T extends Float32Array | Uint16Array>(values: T, length: number): T {
  if (length === values.length) return values;
  const buffer = values.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  if (typeof buffer.transfer !== "function" || values.byteOffset !== 0 || values.byteLength !== buffer.byteLength) return values.slice(0, length) as T;
  const kept = buffer.transfer(length * values.BYTES_PER_ELEMENT);
  return (values instanceof Float32Array ? new Float32Array(kept) : new Uint16Array(kept)) as T;
}

/**
 * Values gathered in single precision, the form the GPU takes, in blocks
 * that are never copied while they grow: an imported drawing's sketch draws
 * tens of millions of coordinates, which a plain array held at eight bytes
 * apiece and more (and twice over while it grew). The blocks are handed on
 * as they are; gathering them into one array would hold every value twice
 * at the moment the lines are drawn. Each block holds whole records of
 * `stride` values (a multiple of three), pushed three at a time. Blocks
 * grow from 256 records to 65,536; once every record to come is announced
 * with `expect`, the last is made at the size of what is left rather than
 * cut out of a larger one. A writer of whole records may also write them
 * straight into `block` at `used` and move `used` past them, calling `next`
 * first when the block is full, instead of pushing three values at a time.
 */
export class CoordinateBlocks {
  private static readonly kBlockRecords = 65536;
  private readonly full: Float32Array[] = [];
  /** The block being filled. */
  block = new Float32Array(0);
  /** How much of `block` is filled. */
  used = 0;
  /** Values announced and not yet in a sealed block. */
  private announced = 0;

  constructor(private readonly stride = 3) {}

  /** Announces `records` more records to come. */
  expect(records: number): void {
    this.announced += records * this.stride;
  }

  push(x: number, y: number, z: number): void {
    if (this.used === this.block.length) this.next();
    this.block[this.used++] = x;
    this.block[this.used++] = y;
    this.block[this.used++] = z;
  }

  /** Seals the block being filled, when it holds anything, and starts the next. */
  next(): void {
    if (this.used > 0) {
      this.full.push(this.block);
      this.announced = Math.max(0, this.announced - this.used);
    }
    const grown = Math.min(Math.max(2 * this.block.length, 256 * this.stride), CoordinateBlocks.kBlockRecords * this.stride);
    this.block = new Float32Array(this.announced > 0 ? Math.min(this.announced, grown) : grown);
    this.used = 0;
  }

  /** Every value pushed, in order, as the filled blocks and the used part of the last; the blocks are let go. */
  take(): Float32Array[] {
    const out = this.full.splice(0);
    if (this.used > 0) out.push(trimmed(this.block, this.used));
    this.block = new Float32Array(0);
    this.used = 0;
    this.announced = 0;
    return out;
  }
}

/**
 * Polylines gathered as strips: each point once, with the order that draws
 * them and the restart value between polylines. As separate segments every
 * inner point of a sampled curve was held twice, here and again by the GPU.
 * A block holds fewer points than the restart value, so that its order fits
 * in 16 bits; a polyline running past a block goes on in the next from its
 * last point. Each block is handed to `prepare` as it is sealed (the GPU
 * takes it there, and the block is let go before the next is filled).
 */
export class StripBlocks {
  static readonly kRestart = kStripRestart;
  private readonly full: StripBlock[] = [];
  private points = new Float32Array(0);
  private order = new Uint16Array(0);
  private used = 0;
  private ordered = 0;
  private pending = false;
  private capacity = 0;
  // The last point, kept as plain numbers: an array for each of tens of millions of points is garbage the
  // page's peak would carry.
  private lx = 0;
  private ly = 0;
  private lz = 0;

  constructor(private readonly prepare: (block: LineStrips) => StripBlock = (block) => block) {}

  /** Starts a polyline at this point; it is drawn once a second point follows. */
  moveTo(x: number, y: number, z: number): void {
    this.lx = x;
    this.ly = y;
    this.lz = z;
    this.pending = true;
  }

  lineTo(x: number, y: number, z: number): void {
    const starting = this.pending || this.used === 0;
    // A new polyline needs its first point, a restart before it and the point itself.
    if (this.used + (starting ? 2 : 1) > this.points.length / 3 || this.ordered + 3 > this.order.length) {
      this.seal();
      this.grow();
    }
    if (this.pending || this.used === 0) {
      if (this.ordered > 0) this.order[this.ordered++] = StripBlocks.kRestart;
      this.put(this.lx, this.ly, this.lz);
      this.pending = false;
    }
    this.put(x, y, z);
    this.lx = x;
    this.ly = y;
    this.lz = z;
  }

  private put(x: number, y: number, z: number): void {
    this.points[3 * this.used] = x;
    this.points[3 * this.used + 1] = y;
    this.points[3 * this.used + 2] = z;
    this.order[this.ordered++] = this.used++;
  }

  private grow(): void {
    const capacity = (this.capacity = Math.min(Math.max(2 * this.capacity, 256), StripBlocks.kRestart));
    this.points = new Float32Array(3 * capacity);
    // Every polyline has two points at least, so it adds at most one restart for each two.
    this.order = new Uint16Array(capacity + Math.ceil(capacity / 2) + 1);
  }

  private seal(): void {
    if (this.used > 0) {
      const block = { points: trimmed(this.points, 3 * this.used), order: trimmed(this.order, this.ordered) };
      // Dropped before it is prepared, so that a block the GPU took is held nowhere here.
      this.points = new Float32Array(0);
      this.order = new Uint16Array(0);
      this.full.push(this.prepare(block));
    }
    this.used = 0;
    this.ordered = 0;
  }

  /** Every polyline drawn, in order, as blocks of strips; the blocks are let go. */
  take(): StripBlock[] {
    this.seal();
    this.points = new Float32Array(0);
    this.order = new Uint16Array(0);
    this.pending = false;
    this.capacity = 0;
    return this.full.splice(0);
  }
}

/** A sketch layer's circles and arcs, one shared outline per step count, drawn once per instance. */
class RoundBlocks {
  private readonly bySteps = new Map<number, CoordinateBlocks>();

  /** Announces `count` more rounds of `steps` steps (see `CoordinateBlocks.expect`). */
  expect(steps: number, count: number): void {
    this.of(steps).expect(count);
  }

  /** The blocks of the rounds of `steps` steps, each round a record of `kRoundStride` values (see `putRound`). */
  of(steps: number): CoordinateBlocks {
    let blocks = this.bySteps.get(steps);
    if (!blocks) this.bySteps.set(steps, (blocks = new CoordinateBlocks(kRoundStride)));
    return blocks;
  }

  take(): RoundInstances[] {
    const out: RoundInstances[] = [];
    for (const [steps, blocks] of [...this.bySteps].sort(([a], [b]) => a - b)) for (const instances of blocks.take()) out.push({ steps, instances });
    this.bySteps.clear();
    return out;
  }
}

/** Where one entity's lines go, in its sketch plane, point by point. */
interface Pen {
  start(): void;
  to(x: number, y: number): void;
}

const kCircleSteps = 96;

/** A number as `num` reads it. */
const finite = (v: unknown): number => (Number.isFinite(v) ? (v as number) : 0);

/**
 * Announces a sketch's circles and arcs to the layers they are drawn on, so that their blocks are made at their
 * size. Circles are counted as plain numbers and announced once.
 */
function expectRounds(entities: readonly SketchEntity[], solid: RoundBlocks, construction: RoundBlocks): void {
  let solidCircles = 0;
  let constructionCircles = 0;
  for (let i = 0; i < entities.length; i++) {
    const e = entities[i];
    if (!e || typeof e !== "object") continue;
    if (e.type === "circle") {
      if (e.construction) constructionCircles++;
      else solidCircles++;
    } else if (e.type === "arc") {
      const c = e.center, s = e.start, t = e.end;
      const cx = Array.isArray(c) ? finite(c[0]) : 0, cy = Array.isArray(c) ? finite(c[1]) : 0;
      const from = turnFrom(cx, cy, Array.isArray(s) ? finite(s[0]) : 0, Array.isArray(s) ? finite(s[1]) : 0);
      const steps = turnSteps(turnSweep(cx, cy, from, Array.isArray(t) ? finite(t[0]) : 0, Array.isArray(t) ? finite(t[1]) : 0));
      (e.construction ? construction : solid).expect(steps, 1);
    }
  }
  if (solidCircles > 0) solid.expect(kCircleSteps, solidCircles);
  if (constructionCircles > 0) construction.expect(kCircleSteps, constructionCircles);
}

/** A sketch plane's frame as plain numbers, read by the loops over every entity. */
interface PlaneFrame {
  ox: number; oy: number; oz: number;
  ux: number; uy: number; uz: number;
  vx: number; vy: number; vz: number;
}

/**
 * The round about (cx, cy) of radius r from angle `from` through `sweep`, written as the next record of
 * `blocks`: its centre placed in the plane, its two radius vectors, then the turn.
 */
function putRound(blocks: CoordinateBlocks, f: PlaneFrame, cx: number, cy: number, r: number, from: number, sweep: number): void {
  if (blocks.used === blocks.block.length) blocks.next();
  const b = blocks.block;
  let at = blocks.used;
  b[at++] = f.ox + cx * f.ux + cy * f.vx;
  b[at++] = f.oy + cx * f.uy + cy * f.vy;
  b[at++] = f.oz + cx * f.uz + cy * f.vz;
  b[at++] = r * f.ux;
  b[at++] = r * f.uy;
  b[at++] = r * f.uz;
  b[at++] = r * f.vx;
  b[at++] = r * f.vy;
  b[at++] = r * f.vz;
  b[at++] = from;
  b[at++] = sweep;
  b[at++] = 0;
  blocks.used = at;
}

/**
 * One entity's lines, other than a circle's or an arc's, as `entityPolylines` gives them, handed to `pen`.
 */
function drawEntity(e: SketchEntity, pen: Pen): void {
  // The common kinds are walked point by point: made as arrays of points
  // first, an imported drawing's entities left hundreds of megabytes for
  // the collector while their lines were gathered.
  switch (e.type) {
    case "spline":
      if (((e.kind as string | undefined) ?? "fit") !== "fit") {
        pen.start();
        // Points stored as plain pairs are read where they are; a copy of every spline's points was garbage the
        // size of the drawing.
        controlSplineSteps(Array.isArray(e.points) && e.points.every(isPoint) ? (e as unknown as SplineEntity) : { ...(e as unknown as SplineEntity), points: (Array.isArray(e.points) ? e.points : []).map(pt) }, pen.to);
        return;
      }
      break;
  }
  for (const line of entityPolylines(e)) {
    pen.start();
    for (const p of line) pen.to(p[0], p[1]);
  }
}

/**
 * A sketch's entities drawn into `layer`, their construction geometry into `construction`; what is not a circle,
 * an arc or a line goes through the pens. Circles, arcs and lines, nearly all of an imported drawing, are read
 * here and written straight into their blocks, with no array, record or closure for each and no pen between;
 * circles and arcs go whole, to be drawn from one outline shared by all of their step count. The loop is a
 * function of its own, small enough for the script engine to compile soon with the helpers it calls folded in;
 * circles, the most common kind, are read and written in the loop itself: the helpers each of an imported
 * drawing's 20,000 circles called were the import's hottest functions, and the engine compiled every one of
 * them again with its top tier while the page was at its peak.
 */
function drawEntities(entities: readonly SketchEntity[], f: PlaneFrame, layer: LayerBlocks, construction: LayerBlocks, solidPen: Pen, constructionPen: Pen): void {
  const solidCircles = layer.rounds.of(kCircleSteps);
  const constructionCircles = construction.rounds.of(kCircleSteps);
  for (let i = 0; i < entities.length; i++) {
    const e = entities[i];
    if (!e || typeof e !== "object") continue;
    const type = e.type;
    if (type === "circle") {
      const c = e.center;
      let cx = 0, cy = 0;
      if (Array.isArray(c)) {
        const x: unknown = c[0], y: unknown = c[1];
        // `finite`, spelled out.
        if (typeof x === "number" && x - x === 0) cx = x;
        if (typeof y === "number" && y - y === 0) cy = y;
      }
      const rv: unknown = e.radius;
      const r = typeof rv === "number" && rv - rv === 0 ? rv : 0;
      const blocks = e.construction ? constructionCircles : solidCircles;
      if (blocks.used === blocks.block.length) blocks.next();
      const b = blocks.block;
      let at = blocks.used;
      b[at++] = f.ox + cx * f.ux + cy * f.vx;
      b[at++] = f.oy + cx * f.uy + cy * f.vy;
      b[at++] = f.oz + cx * f.uz + cy * f.vz;
      b[at++] = r * f.ux;
      b[at++] = r * f.uy;
      b[at++] = r * f.uz;
      b[at++] = r * f.vx;
      b[at++] = r * f.vy;
      b[at++] = r * f.vz;
      b[at++] = 0;
      b[at++] = 2 * Math.PI;
      b[at++] = 0;
      blocks.used = at;
    } else if (type === "arc") {
      const c = e.center, s = e.start, t = e.end;
      const cx = Array.isArray(c) ? finite(c[0]) : 0, cy = Array.isArray(c) ? finite(c[1]) : 0;
      const sx = Array.isArray(s) ? finite(s[0]) : 0, sy = Array.isArray(s) ? finite(s[1]) : 0;
      const from = turnFrom(cx, cy, sx, sy);
      const sweep = turnSweep(cx, cy, from, Array.isArray(t) ? finite(t[0]) : 0, Array.isArray(t) ? finite(t[1]) : 0);
      putRound((e.construction ? construction : layer).rounds.of(turnSteps(sweep)), f, cx, cy, Math.hypot(sx - cx, sy - cy), from, sweep);
    } else if (type === "line") {
      const s = e.start, t = e.end;
      const x0 = Array.isArray(s) ? finite(s[0]) : 0, y0 = Array.isArray(s) ? finite(s[1]) : 0;
      const x1 = Array.isArray(t) ? finite(t[0]) : 0, y1 = Array.isArray(t) ? finite(t[1]) : 0;
      const strips = (e.construction ? construction : layer).strips;
      strips.moveTo(f.ox + x0 * f.ux + y0 * f.vx, f.oy + x0 * f.uy + y0 * f.vy, f.oz + x0 * f.uz + y0 * f.vz);
      strips.lineTo(f.ox + x1 * f.ux + y1 * f.vx, f.oy + x1 * f.uy + y1 * f.vy, f.oz + x1 * f.uz + y1 * f.vz);
    } else {
      drawEntity(e, e.construction ? constructionPen : solidPen);
    }
  }
}

/** The active part's sketch lines in 3-D: normal, selected and construction. */
export interface SketchLines {
  normal: SketchLineRuns;
  selected: SketchLineRuns;
  construction: SketchLineRuns;
}

interface LayerBlocks {
  strips: StripBlocks;
  rounds: RoundBlocks;
}

const newLayer = (prepare?: (block: LineStrips) => StripBlock): LayerBlocks => ({ strips: new StripBlocks(prepare), rounds: new RoundBlocks() });
const takeLayer = (l: LayerBlocks): SketchLineRuns => ({ strips: l.strips.take(), rounds: l.rounds.take() });

/** The sketch lines of `input`; each block of polylines goes through `prepare` as it is filled (the GPU's upload). */
export function sketchLineArrays(input: SketchLineInput, prepare?: (block: LineStrips) => StripBlock): SketchLines {
  const out = { normal: newLayer(prepare), selected: newLayer(prepare), construction: newLayer(prepare) };
  const frames = reportFrames(input.report);
  const consumed = consumedSketches(input.features);
  const shown: Array<{ body: Record<string, unknown>; frame: Frame; layer: LayerBlocks; entities: SketchEntity[] }> = [];
  for (const f of input.features) {
    const id = typeof f.id === "string" ? f.id : null;
    if (!id || f.type !== "sketch" || f.suppressed === true || id === input.openSketchId) continue;
    const stored = input.visibility[`${input.modelId}:${id}`];
    if (!(stored ?? !consumed.has(id))) continue;
    const frame = frames.get(id);
    if (!frame || statusOf(input.report, id) === "error") continue;
    const body = (f.sketch && typeof f.sketch === "object" ? f.sketch : f) as Record<string, unknown>;
    const entities = Array.isArray(body.entities) ? (body.entities as SketchEntity[]) : [];
    shown.push({ body, frame, layer: id === input.selectedFeatureId ? out.selected : out.normal, entities });
  }
  // Every circle and arc is announced before the first is drawn, so that each layer's blocks are the ones it
  // would have grown (the same blocks, drawn in the same order), none made larger than what it holds.
  for (const { layer, entities } of shown) expectRounds(entities, layer.rounds, out.construction.rounds);
  for (const { body, frame, layer, entities } of shown) {
    const { origin: o, uAxis: u, vAxis: v } = frame;
    const f: PlaneFrame = { ox: o[0], oy: o[1], oz: o[2], ux: u[0], uy: u[1], uz: u[2], vx: v[0], vy: v[1], vz: v[2] };
    const penInto = (layer: LayerBlocks): Pen => {
      let open = false;
      return {
        start: () => void (open = false),
        to: (x, y) => {
          const px = o[0] + x * u[0] + y * v[0];
          const py = o[1] + x * u[1] + y * v[1];
          const pz = o[2] + x * u[2] + y * v[2];
          if (open) layer.strips.lineTo(px, py, pz);
          else layer.strips.moveTo(px, py, pz);
          open = true;
        },
      };
    };
    // Each entity's points go out as they are sampled (solid and dashed lines
    // land in different layers, so the order within each stays): the sampled
    // points of a whole imported drawing are never held at once.
    const solid = penInto(layer);
    const profiles = Array.isArray(body.profiles) ? (body.profiles as Array<Record<string, unknown>>) : [];
    for (const loop of profiles.length ? profileLoops(profiles, input.resolver).loops : []) {
      solid.start();
      for (const p of [...loop.points, loop.points[0]!]) solid.to(p[0], p[1]);
    }
    const construction = penInto(out.construction);
    drawEntities(entities, f, layer, out.construction, solid, construction);
  }
  return { normal: takeLayer(out.normal), selected: takeLayer(out.selected), construction: takeLayer(out.construction) };
}
