// The drawing tools as a click state machine: each snapped click either
// waits for more clicks, shows a hint and keeps the clicks that still make
// sense, or yields new entities with the relations the clicks imply.
import type { P2, SketchEntity } from "../geometry";
import { IdAllocator, type Content, type SketchItem } from "./content";
import { dist, inferredRelations, pt, type NewConstraint, type Snapped } from "./snapping";

export type DrawingTool =
  | "line" | "centerline" | "rect" | "rectCenter" | "circle" | "arc3" | "arcTangent" | "spline" | "splineControl"
  | "ellipse" | "ellipticalArc" | "slot" | "slotOverall" | "arcSlot" | "conic" | "text" | "point";
export type ModifyTool = "trim" | "extend" | "split" | "offset" | "fillet" | "chamfer" | "project";
export type ToolName = "select" | "dimension" | DrawingTool | ModifyTool;

export interface ToolInfo {
  id: ToolName;
  label: string;
  key?: string;
}

/** The drawing tools in panel order. */
export const kDrawingTools: readonly ToolInfo[] = [
  { id: "select", label: "Select / drag", key: "S" },
  { id: "line", label: "Line", key: "L" },
  { id: "centerline", label: "Centerline (construction line)" },
  { id: "rect", label: "Corner rectangle", key: "R" },
  { id: "rectCenter", label: "Center rectangle" },
  { id: "circle", label: "Circle", key: "C" },
  { id: "arc3", label: "3-point arc", key: "A" },
  { id: "arcTangent", label: "Tangent arc" },
  { id: "spline", label: "Spline (through points)" },
  { id: "splineControl", label: "Control-point spline" },
  { id: "ellipse", label: "Ellipse" },
  { id: "ellipticalArc", label: "Elliptical arc" },
  { id: "slot", label: "Straight slot (centre to centre)" },
  { id: "slotOverall", label: "Straight slot (overall length)" },
  { id: "arcSlot", label: "Arc slot" },
  { id: "conic", label: "Conic" },
  { id: "text", label: "Text" },
  { id: "point", label: "Point", key: "P" },
  { id: "dimension", label: "Smart dimension", key: "D" },
];

export const kModifyTools: readonly ToolInfo[] = [
  { id: "trim", label: "Trim (click, or drag across entities)" },
  { id: "extend", label: "Extend" },
  { id: "split", label: "Split" },
  { id: "offset", label: "Offset entities" },
  { id: "fillet", label: "Sketch fillet" },
  { id: "chamfer", label: "Sketch chamfer" },
  { id: "project", label: "Project / convert model edges" },
];

export const isModifyTool = (t: string): t is ModifyTool => kModifyTools.some((m) => m.id === t);
export const isDrawingTool = (t: string): t is DrawingTool => t !== "select" && t !== "dimension" && !isModifyTool(t) && kDrawingTools.some((d) => d.id === t);
export const isToolName = (t: string): t is ToolName => kDrawingTools.some((d) => d.id === t) || isModifyTool(t);

export const kToolHelp: Record<ToolName, string> = {
  select: "Click to select, drag geometry to move what is not yet fixed. Delete removes the selection.",
  line: "Click points to draw connected lines; click the start again or press Esc to finish. Horizontal/vertical and coincident relations are added automatically.",
  centerline: "Click points to draw construction lines (axes for revolve and mirror).",
  rect: "Click two opposite corners (or drag).",
  rectCenter: "Click the centre, then a corner.",
  circle: "Click the centre, then a point on the circle.",
  arc3: "Click the start, the end, then a point on the arc.",
  arcTangent: "Click the end of a line or arc, then the arc end point.",
  point: "Click to place a point.",
  spline: "Click points the spline passes through; double-click, press Enter or Esc to finish, click the first point to close. Tangent relations add handles at the spline ends.",
  splineControl: "Click the control points; double-click, Enter or Esc to finish, click the first point to close.",
  ellipse: "Click the centre, the end of the major axis, then a point that sets the minor radius.",
  ellipticalArc: "Click the centre, the end of the major axis, the start (sets the minor radius) and the end.",
  slot: "Click the two arc centres, then the width.",
  slotOverall: "Click the two ends of the slot, then the width.",
  arcSlot: "Click the centre, the start of the centre arc, its end, then the width.",
  conic: "Click the start, the end, then the apex (where the end tangents meet). Rho sets the shape.",
  text: "Type the text below, then click where its baseline starts.",
  dimension: "Click a line, circle, arc or two points, then click where the dimension goes and type a value or expression.",
  trim: "Click the piece to remove, or drag across several entities (power trim).",
  extend: "Click a line or arc near the end to lengthen it to the next entity.",
  split: "Click an entity where it should be split in two.",
  offset: "Click entities (connected ones are picked as a chain), then click the side to offset to.",
  fillet: "Click the corner point where two lines or arcs meet.",
  chamfer: "Click the corner point where two lines meet.",
  project: "Click model edges to bring them into the sketch; they follow later model changes.",
};

/** Tools whose shape can be dragged out in one press-move-release gesture. */
export const kTwoClickTools: ReadonlySet<ToolName> = new Set(["line", "centerline", "rect", "rectCenter", "circle", "arcTangent"]);
/** Tools whose clicks align horizontally or vertically to their last click. */
export const kAligningTools: ReadonlySet<ToolName> = new Set(["line", "centerline", "rect", "slot", "slotOverall"]);

export interface ToolState {
  tool: ToolName;
  clicks: Snapped[];
  picks: string[];
  chainFrom?: string;
  chainStart?: string;
}

export const freshTool = (tool: ToolName): ToolState => ({ tool, clicks: [], picks: [] });

export interface TextOptions {
  text: string;
  height: number;
  font: "sans" | "mono";
  bold: boolean;
  italic: boolean;
}

export interface ClickOptions {
  construction: boolean;
  closeTol: number;
  text: TextOptions;
  rho: number;
}

export interface ClickResult {
  state: ToolState;
  hint?: string;
  entities?: SketchEntity[];
  constraints?: SketchItem[];
}

export const kEps = 1e-6;

const sub = (a: P2, b: P2): P2 => [a[0] - b[0], a[1] - b[1]];
const cross = (a: P2, b: P2) => a[0] * b[1] - a[1] * b[0];
const dot = (a: P2, b: P2) => a[0] * b[0] + a[1] * b[1];
const unit = (a: P2): P2 => {
  const l = Math.hypot(a[0], a[1]);
  return l > 0 ? [a[0] / l, a[1] / l] : [1, 0];
};
const leftNormal = (a: P2): P2 => [-a[1], a[0]];
const copy = (p: P2): P2 => [p[0], p[1]];

/** Collects the entities and relations of one click, naming them as it goes. */
class Output {
  readonly entities: SketchEntity[] = [];
  readonly constraints: SketchItem[] = [];
  constructor(
    readonly ids: IdAllocator,
    private construction: boolean,
  ) {}

  entity(prefix: string, type: string, members: Record<string, unknown>, forceConstruction = false): string {
    const id = this.ids.next(prefix);
    const e: SketchEntity = { id, type, ...members };
    if (forceConstruction || this.construction) e.construction = true;
    this.entities.push(e);
    return id;
  }

  relation(type: string, refs: string[]): void {
    this.constraints.push({ id: this.ids.next("k"), type, refs });
  }

  inferred(snap: Snapped, ref: string): void {
    for (const c of inferredRelations(snap, ref)) this.add(c);
  }

  add(c: NewConstraint): void {
    this.relation(c.type, c.refs);
  }

  result(state: ToolState): ClickResult {
    return { state, entities: this.entities, constraints: this.constraints };
  }
}

const keep = (state: ToolState, clicks: Snapped[], hint?: string): ClickResult => ({
  state: { ...state, clicks },
  ...(hint !== undefined ? { hint } : {}),
});

/** Adds one snapped click to the tool state and applies the tool's rule. */
export function clickTool(state: ToolState, snapped: Snapped, content: Content, opts: ClickOptions): ClickResult {
  const out = new Output(new IdAllocator(content), opts.construction);
  const clicks = [...state.clicks, snapped];
  const [c0, c1, c2] = clicks;
  const tool = state.tool;
  switch (tool) {
    case "point": {
      const id = out.entity("p", "point", { at: copy(snapped.at) });
      out.inferred(snapped, id);
      return out.result(freshTool(tool));
    }
    case "line":
    case "centerline": {
      if (clicks.length < 2) return keep(state, clicks);
      const a = c0!;
      const b = c1!;
      if (dist(a.at, b.at) <= kEps) return { state: freshTool(tool) };
      const id = out.entity("l", "line", { start: copy(a.at), end: copy(b.at) }, tool === "centerline");
      if (state.chainFrom) out.relation("coincident", [state.chainFrom, `${id}.start`]);
      else out.inferred(a, `${id}.start`);
      out.inferred(b, `${id}.end`);
      if (b.hv && (b.kind === "free" || b.kind === "grid")) out.relation(b.hv === "h" ? "horizontal" : "vertical", [id]);
      const chainStart = state.chainStart ?? a.ref ?? `${id}.start`;
      if (b.ref !== undefined && b.ref === chainStart) return out.result(freshTool(tool));
      return out.result({
        tool,
        clicks: [{ at: copy(b.at), kind: "point", ref: `${id}.end` }],
        picks: [],
        chainFrom: `${id}.end`,
        chainStart,
      });
    }
    case "rect":
    case "rectCenter": {
      if (clicks.length < 2) return keep(state, clicks);
      const a = c0!.at;
      const b = c1!.at;
      let lo: P2;
      let hi: P2;
      if (tool === "rect") {
        lo = a;
        hi = b;
      } else {
        const hu = Math.abs(b[0] - a[0]);
        const hv = Math.abs(b[1] - a[1]);
        lo = [a[0] - hu, a[1] - hv];
        hi = [a[0] + hu, a[1] + hv];
      }
      if (Math.abs(hi[0] - lo[0]) <= kEps || Math.abs(hi[1] - lo[1]) <= kEps) {
        return keep(state, [c0!], "A rectangle needs a width and a height");
      }
      const corners: P2[] = [copy(lo), [hi[0], lo[1]], copy(hi), [lo[0], hi[1]]];
      const lines = corners.map((p, i) => out.entity("l", "line", { start: copy(p), end: copy(corners[(i + 1) % 4]!) }));
      for (let i = 0; i < 4; i++) out.relation("coincident", [`${lines[i]}.end`, `${lines[(i + 1) % 4]}.start`]);
      out.relation("horizontal", [lines[0]!, lines[2]!]);
      out.relation("vertical", [lines[1]!, lines[3]!]);
      if (tool === "rect") {
        out.inferred(c0!, `${lines[0]}.start`);
        out.inferred(c1!, `${lines[1]}.end`);
      } else {
        const diagonal = out.entity("l", "line", { start: copy(lo), end: copy(hi) }, true);
        const centre = out.entity("p", "point", { at: copy(a) }, true);
        out.relation("coincident", [`${lines[0]}.start`, `${diagonal}.start`]);
        out.relation("coincident", [`${lines[1]}.end`, `${diagonal}.end`]);
        out.relation("midpoint", [centre, diagonal]);
        out.inferred(c0!, centre);
      }
      return out.result(freshTool(tool));
    }
    case "circle": {
      if (clicks.length < 2) return keep(state, clicks);
      const r = dist(c0!.at, c1!.at);
      if (r <= kEps) return keep(state, [c0!]);
      const id = out.entity("c", "circle", { center: copy(c0!.at), radius: r });
      out.inferred(c0!, `${id}.center`);
      return out.result(freshTool(tool));
    }
    case "arc3": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 3) return keep(state, clicks);
      const arc = arcThrough(c0!.at, c2!.at, c1!.at);
      if (!arc) return keep(state, [c0!, c1!], "The three points are on a line");
      const id = out.entity("a", "arc", arc);
      const startIsFirst = dist(arc.start, c0!.at) <= dist(arc.end, c0!.at);
      out.inferred(c0!, `${id}.${startIsFirst ? "start" : "end"}`);
      out.inferred(c1!, `${id}.${startIsFirst ? "end" : "start"}`);
      return out.result(freshTool(tool));
    }
    case "arcTangent": {
      if (clicks.length === 1) {
        if (!tangentAt(snapped, content)) return { state: freshTool(tool), hint: "Start a tangent arc at the end of a line or an arc" };
        return keep(state, clicks);
      }
      const start = c0!;
      const dir = tangentAt(start, content);
      if (!dir) return { state: freshTool(tool), hint: "Start a tangent arc at the end of a line or an arc" };
      const arc = tangentArc(start.at, dir.direction, c1!.at);
      if (!arc) return keep(state, [start], "Move away from the tangent line");
      const id = out.entity("a", "arc", { center: arc.center, start: arc.start, end: arc.end });
      const atP0 = `${id}.${arc.forward ? "start" : "end"}`;
      const atP1 = `${id}.${arc.forward ? "end" : "start"}`;
      out.relation("coincident", [start.ref!, atP0]);
      out.relation("tangent", [dir.entity, id]);
      out.inferred(c1!, atP1);
      return out.result({ tool, clicks: [{ at: copy(c1!.at), kind: "point", ref: atP1 }], picks: [] });
    }
    case "spline":
    case "splineControl": {
      const points = state.clicks;
      const last = points[points.length - 1];
      if (last && points.length >= 2 && dist(snapped.at, last.at) <= Math.max(kEps, opts.closeTol / 4)) {
        return finishSpline(state, content, opts, false);
      }
      if (points.length >= 3 && dist(snapped.at, points[0]!.at) <= opts.closeTol) return finishSpline(state, content, opts, true);
      if (last && dist(snapped.at, last.at) <= kEps) return { state };
      return keep(state, clicks);
    }
    case "ellipse": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 3) return keep(state, clicks);
      const minor = distanceFromLine(c2!.at, c0!.at, c1!.at);
      if (!(minor > kEps)) return keep(state, [c0!, c1!], "Click off the major axis to set the minor radius");
      const id = out.entity("e", "ellipse", { center: copy(c0!.at), major: copy(c1!.at), minorRadius: minor });
      out.inferred(c0!, `${id}.center`);
      out.inferred(c1!, `${id}.major`);
      return out.result(freshTool(tool));
    }
    case "ellipticalArc": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 3) return keep(state, clicks);
      const minor = minorFromStart(c0!.at, c1!.at, c2!.at);
      if (!(minor > kEps)) return keep(state, [c0!, c1!], "Click a start point off the major axis");
      if (clicks.length < 4) return keep(state, clicks);
      const e = ellipsePoints(c0!.at, c1!.at, minor);
      const start = e.at(e.param(c2!.at));
      const end = e.at(e.param(clicks[3]!.at));
      const id = out.entity("ea", "elliptical_arc", { center: copy(c0!.at), major: copy(c1!.at), minorRadius: minor, start, end });
      out.inferred(c0!, `${id}.center`);
      out.inferred(c1!, `${id}.major`);
      return out.result(freshTool(tool));
    }
    case "slot":
    case "slotOverall": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 3) return keep(state, clicks);
      const a = c0!.at;
      const b = c1!.at;
      const width = 2 * distanceFromLine(c2!.at, a, b);
      const length = dist(a, b);
      const hint = "Click away from the centre line to set the width";
      if (!(width > kEps) || !(length > kEps)) return keep(state, [c0!, c1!], hint);
      let s = a;
      let t = b;
      if (tool === "slotOverall") {
        if (!(length > width)) return keep(state, [c0!, c1!], hint);
        const d = unit(sub(b, a));
        s = [a[0] + (d[0] * width) / 2, a[1] + (d[1] * width) / 2];
        t = [b[0] - (d[0] * width) / 2, b[1] - (d[1] * width) / 2];
      }
      const id = out.entity("sl", "slot", { start: copy(s), end: copy(t), width });
      if (tool === "slot") {
        out.inferred(c0!, `${id}.start`);
        out.inferred(c1!, `${id}.end`);
      }
      if (Math.abs(s[1] - t[1]) < kEps) out.relation("horizontal", [id]);
      else if (Math.abs(s[0] - t[0]) < kEps) out.relation("vertical", [id]);
      return out.result(freshTool(tool));
    }
    case "arcSlot": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 4) return keep(state, clicks);
      const c = c0!.at;
      const s = c1!.at;
      const R = dist(s, c);
      const width = 2 * Math.abs(dist(clicks[3]!.at, c) - R);
      if (!(width > 0) || width >= 2 * R) return keep(state, [c0!, c1!, c2!], "The slot width must be smaller than twice the radius");
      const d = unit(sub(c2!.at, c));
      const e: P2 = [c[0] + d[0] * R, c[1] + d[1] * R];
      const ccw = cross(sub(s, c), sub(c2!.at, c)) >= 0;
      const id = out.entity("as", "arc_slot", { center: copy(c), start: ccw ? copy(s) : e, end: ccw ? e : copy(s), width });
      out.inferred(c0!, `${id}.center`);
      out.inferred(c1!, `${id}.${ccw ? "start" : "end"}`);
      return out.result(freshTool(tool));
    }
    case "conic": {
      if (clicks.length === 2 && dist(c0!.at, c1!.at) <= kEps) return keep(state, [c0!]);
      if (clicks.length < 3) return keep(state, clicks);
      const chord = sub(c1!.at, c0!.at);
      const len = Math.hypot(chord[0], chord[1]);
      if (Math.abs(cross(chord, sub(c2!.at, c0!.at))) <= kEps * Math.max(1, len) * Math.max(len, kEps)) {
        return keep(state, [c0!, c1!], "The apex must be off the line between the ends");
      }
      const id = out.entity("cn", "conic", { start: copy(c0!.at), end: copy(c1!.at), control: copy(c2!.at), rho: opts.rho });
      out.inferred(c0!, `${id}.start`);
      out.inferred(c1!, `${id}.end`);
      return out.result(freshTool(tool));
    }
    case "text": {
      if (opts.text.text.trim() === "") return { state: freshTool(tool), hint: "Type the text in the panel first" };
      const t = opts.text;
      const id = out.entity("t", "text", {
        at: copy(snapped.at),
        text: t.text,
        height: t.height,
        ...(t.font === "mono" ? { font: "mono" } : {}),
        ...(t.bold ? { bold: true } : {}),
        ...(t.italic ? { italic: true } : {}),
      });
      out.inferred(snapped, `${id}.at`);
      return out.result(freshTool(tool));
    }
    default:
      return { state };
  }
}

/** Ends a spline: with at least two points it becomes "s<n>", with fewer the tool only resets. */
export function finishSpline(state: ToolState, content: Content, opts: Pick<ClickOptions, "construction">, closed: boolean): ClickResult {
  const points = state.clicks;
  if (points.length < 2 || (state.tool !== "spline" && state.tool !== "splineControl")) return { state: freshTool(state.tool) };
  const out = new Output(new IdAllocator(content), opts.construction);
  const control = state.tool === "splineControl";
  const id = out.entity("s", "spline", {
    points: points.map((p) => copy(p.at)),
    ...(control ? { kind: "control" } : {}),
    ...(closed ? { closed: true } : {}),
  });
  if (closed) points.forEach((p, i) => out.inferred(p, `${id}.p${i}`));
  else {
    out.inferred(points[0]!, `${id}.start`);
    out.inferred(points[points.length - 1]!, `${id}.end`);
    if (!control) for (let i = 1; i < points.length - 1; i++) out.inferred(points[i]!, `${id}.p${i}`);
  }
  return out.result(freshTool(state.tool));
}

/** The arc through a, b (on the arc) and c; counter-clockwise; null when the points are collinear. */
export function arcThrough(a: P2, through: P2, c: P2): { center: P2; start: P2; end: P2 } | null {
  const area2 = cross(sub(through, a), sub(c, a));
  if (Math.abs(area2) < 1e-12) return null;
  const sq = (p: P2) => p[0] * p[0] + p[1] * p[1];
  const det = 2 * (a[0] * (through[1] - c[1]) + through[0] * (c[1] - a[1]) + c[0] * (a[1] - through[1]));
  const center: P2 = [
    (sq(a) * (through[1] - c[1]) + sq(through) * (c[1] - a[1]) + sq(c) * (a[1] - through[1])) / det,
    (sq(a) * (c[0] - through[0]) + sq(through) * (a[0] - c[0]) + sq(c) * (through[0] - a[0])) / det,
  ];
  // Counter-clockwise from a to c passes through the middle point exactly when a, through, c turn left.
  return area2 > 0 ? { center, start: copy(a), end: copy(c) } : { center, start: copy(c), end: copy(a) };
}

/** The outward tangent at a line's or an arc's end named by a snapped point reference. */
function tangentAt(snap: Snapped, content: Content): { direction: P2; entity: string } | null {
  if (snap.kind !== "point" || !snap.ref) return null;
  const m = /^(.*)\.(start|end)$/.exec(snap.ref);
  if (!m) return null;
  const e = content.entities.find((x) => x.id === m[1]);
  if (!e) return null;
  const s = pt(e.start);
  const t = pt(e.end);
  const atEnd = m[2] === "end";
  if (e.type === "line") return { direction: atEnd ? sub(t, s) : sub(s, t), entity: e.id };
  if (e.type === "arc") {
    const c = pt(e.center);
    const r = atEnd ? sub(t, c) : sub(s, c);
    return { direction: atEnd ? [-r[1], r[0]] : [r[1], -r[0]], entity: e.id };
  }
  return null;
}

/** The arc leaving p0 along `direction` and ending at p1 (counter-clockwise either way round). */
export function tangentArc(p0: P2, direction: P2, p1: P2): { center: P2; start: P2; end: P2; forward: boolean } | null {
  const n = unit(direction);
  const a = leftNormal(n);
  const o = sub(p1, p0);
  const s = dot(o, a);
  const oo = dot(o, o);
  if (Math.abs(s) < 1e-9 * (1 + Math.sqrt(oo))) return null;
  const k = oo / (2 * s);
  const center: P2 = [p0[0] + a[0] * k, p0[1] + a[1] * k];
  return k > 0 ? { center, start: copy(p0), end: copy(p1), forward: true } : { center, start: copy(p1), end: copy(p0), forward: false };
}

function distanceFromLine(p: P2, a: P2, b: P2): number {
  const d = sub(b, a);
  const l = Math.hypot(d[0], d[1]);
  if (!(l > 0)) return dist(p, a);
  return Math.abs(cross(d, sub(p, a))) / l;
}

/** The minor radius that puts `q` on the ellipse with the given centre and major axis end. */
export function minorFromStart(center: P2, major: P2, q: P2): number {
  const d = dist(major, center);
  const u = unit(sub(major, center));
  const off = sub(q, center);
  const s = dot(off, u);
  const h = Math.abs(cross(u, off));
  return Math.abs(s) < d ? h / Math.sqrt(1 - (s / d) ** 2) : h;
}

export function ellipsePoints(center: P2, major: P2, minor: number) {
  const a = dist(major, center);
  const u = unit(sub(major, center));
  const v = leftNormal(u);
  return {
    at: (phi: number): P2 => [
      center[0] + u[0] * a * Math.cos(phi) + v[0] * minor * Math.sin(phi),
      center[1] + u[1] * a * Math.cos(phi) + v[1] * minor * Math.sin(phi),
    ],
    param: (q: P2) => {
      const d = sub(q, center);
      return Math.atan2(dot(d, v) / minor, dot(d, u) / a);
    },
  };
}

/**
 * The short names under the palette's icons: distinct from one another (the
 * full labels are the tooltips), of words no longer than seven letters so a
 * narrow cell holds them; a longer word carries a soft hyphen where it may
 * break.
 */
export const kPaletteLabels: Record<ToolName, string> = {
  select: "Select", line: "Line", centerline: "Center\u00adline", rect: "Corner rect", rectCenter: "Center rect", circle: "Circle",
  arc3: "3-point arc", arcTangent: "Tangent arc", spline: "Spline", splineControl: "Control spline", ellipse: "Ellipse",
  ellipticalArc: "Ellipse arc", slot: "Slot", slotOverall: "Slot overall", arcSlot: "Arc slot", conic: "Conic", text: "Text",
  point: "Point", dimension: "Dimen\u00adsion", trim: "Trim", extend: "Extend", split: "Split", offset: "Offset", fillet: "Fillet",
  chamfer: "Chamfer", project: "Project",
};
