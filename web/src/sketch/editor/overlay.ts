// What the sketch overlay draws, as a display list in screen pixels: the
// grid, region fills, entities, key points, spline handles, the tool
// preview, the trim path, dimensions, the snap marker, and the interactive
// relation glyphs and dimension labels. Geometry is computed in the sketch
// plane and projected through the caller's projector; a point that cannot be
// shown breaks its polyline.
import { formatValue, isPlainNumber } from "../../expr/expressions";
import { arcPolyline, round3, sampleEntity, type P2, type SketchEntity, type SplineEntity, type TextOutlines } from "../geometry";
import { loopPolygon, sketchRegions } from "../regions";
import { entityOfRef, type Content, type SketchItem } from "./content";
import type { EditorState } from "./editor_state";
import { kRelationInfo, measureDimension, resolveRef } from "./relations";
import { dist, keyPoints, num, pt, type Snapped } from "./snapping";

export type Theme = "light" | "dark";

export const kOverlayColours = {
  light: { under: "#1d5fe0", defined: "#141821", over: "#dc2626", select: "#ea580c", region: "#2563eb14" },
  dark: { under: "#6aa5ff", defined: "#f1f3f6", over: "#f87171", select: "#fb923c", region: "#609bfa1f" },
} as const;
export const kAxisColours = { u: "#e5484d", v: "#30a46c" } as const;

export type Px = [number, number];

export type OverlayItem =
  | { kind: "polyline"; points: Px[]; color: string; width: number; dash?: string; opacity?: number; closed?: boolean }
  | { kind: "fill"; loops: Px[][]; color: string }
  | { kind: "circle"; at: Px; r: number; fill?: string; stroke?: string; width?: number }
  | { kind: "polygon"; points: Px[]; fill?: string; stroke?: string; width?: number }
  | { kind: "text"; at: Px; text: string; color: string };

export interface Glyph {
  constraintId: string;
  type: string;
  text: string;
  at: Px;
  selected: boolean;
  tooltip: string;
}

export interface DimensionLabel {
  dimensionId: string;
  text: string;
  prefix: "Ø" | "R" | "";
  at: Px;
  selected: boolean;
  driven: boolean;
}

export interface OverlayView {
  /** Screen position of a sketch-plane point; null when it cannot be shown. */
  project(p: P2): Px | null;
  /** Millimetres per pixel at the sketch plane. */
  pixelSize: number;
  /** The visible part of the plane (box of the canvas corners' ray hits); null when a corner misses it. */
  visible: { min: P2; max: P2 } | null;
  /** The drawn grid step. */
  gridStep: number;
  theme: Theme;
  accent: string;
  subtle: string;
}

export interface OverlayInput {
  state: Pick<EditorState, "content" | "report" | "outlines" | "selection" | "hover" | "tool" | "construction" | "trimPath" | "snapped" | "editingDim">;
  preview: SketchEntity[];
}

const sub = (a: P2, b: P2): P2 => [a[0] - b[0], a[1] - b[1]];
const add = (a: P2, b: P2): P2 => [a[0] + b[0], a[1] + b[1]];
const mul = (a: P2, s: number): P2 => [a[0] * s, a[1] * s];
const dot = (a: P2, b: P2) => a[0] * b[0] + a[1] * b[1];
const unit = (a: P2): P2 => {
  const l = Math.hypot(a[0], a[1]);
  return l > 0 ? [a[0] / l, a[1] / l] : [1, 0];
};
const left = (a: P2): P2 => [-a[1], a[0]];
const mid = (a: P2, b: P2): P2 => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];

/** The polylines an entity is drawn with: arcs and circles at 96 segments per turn. */
export function entityPolylines(e: SketchEntity, outlines?: TextOutlines): P2[][] {
  switch (e.type) {
    case "line":
      return [[pt(e.start), pt(e.end)]];
    case "arc":
      return [arcPolyline({ center: pt(e.center), start: pt(e.start), end: pt(e.end) }, 96)];
    case "circle": {
      const c = pt(e.center);
      const r = num(e.radius);
      return [Array.from({ length: 97 }, (_, i) => [c[0] + r * Math.cos((2 * Math.PI * i) / 96), c[1] + r * Math.sin((2 * Math.PI * i) / 96)] as P2)];
    }
    case "point":
      return [];
    default:
      return sampleEntity(e, outlines);
  }
}

/** Projects a polyline, breaking it where a point cannot be shown. */
function projectLine(points: P2[], view: OverlayView): Px[][] {
  const out: Px[][] = [];
  let run: Px[] = [];
  for (const p of points) {
    const q = view.project(p);
    if (q) run.push(q);
    else {
      if (run.length > 1) out.push(run);
      run = [];
    }
  }
  if (run.length > 1) out.push(run);
  return out;
}

// ---- dimensions

export interface DimensionShape {
  lines: P2[][];
  arrows: Array<{ tip: P2; direction: P2 }>;
  label: P2;
}

/** The extension lines, dimension line and arrows of two points A, B with the label at L. */
function linearForm(a: P2, b: P2, label: P2 | null, g: number): DimensionShape {
  const r = unit(sub(b, a));
  const m = left(r);
  const L = label ?? add(mid(a, b), mul(m, g));
  const offset = dot(sub(L, a), m);
  const a2 = add(a, mul(m, offset));
  const b2 = add(b, mul(m, offset));
  return {
    lines: [[a, a2], [b, b2], [a2, b2]],
    arrows: [{ tip: a2, direction: mul(r, -1) }, { tip: b2, direction: r }],
    label: L,
  };
}

const foot = (p: P2, a: P2, b: P2): P2 => {
  const d = sub(b, a);
  const l2 = dot(d, d);
  return l2 > 0 ? add(a, mul(d, dot(sub(p, a), d) / l2)) : a;
};

/** A dimension's drawing in the sketch plane; null when its references cannot be resolved. */
export function dimensionShape(d: SketchItem, entities: readonly SketchEntity[], g: number): DimensionShape | null {
  const label = Array.isArray(d.label) ? pt(d.label) : null;
  const items = d.refs.map((r) => resolveRef(r, entities));
  const [x, y] = items;
  if (!x || items.some((i) => i === null)) return null;
  const entity = x.kind === "other" ? x.entity : null;
  switch (d.type) {
    case "length":
      if (x.kind === "line") return linearForm(x.a, x.b, label, g);
      if (entity && entity.type === "slot") return linearForm(pt(entity.start), pt(entity.end), label, g);
      if (entity && (entity.type === "ellipse" || entity.type === "elliptical_arc")) return linearForm(pt(entity.center), pt(entity.major), label, g);
      return null;
    case "radius":
    case "diameter": {
      let c: P2;
      let r: number;
      let sweepMid: P2 | null = null;
      if (x.kind === "circle") {
        c = x.c;
        r = x.r;
      } else if (entity && entity.type === "arc_slot") {
        c = pt(entity.center);
        r = dist(pt(entity.start), c);
      } else return null;
      const e = entities.find((q) => q.id === d.refs[0]);
      if (e && (e.type === "arc" || e.type === "arc_slot")) {
        const poly = arcPolyline({ center: c, start: pt(e.start), end: pt(e.end) }, 96);
        sweepMid = poly[Math.floor(poly.length / 2)] ?? null;
      }
      const L = label ?? add(c, mul(unit(sweepMid ? sub(sweepMid, c) : [1, 1]), r + g));
      const s = unit(sub(L, c));
      const rim = add(c, mul(s, r));
      const from = d.type === "diameter" ? sub(c, mul(s, r)) : c;
      const lines: P2[][] = [[from, rim]];
      if (dist(L, c) > r) lines.push([rim, L]);
      const arrows = [{ tip: rim, direction: s }];
      if (d.type === "diameter") arrows.push({ tip: from, direction: mul(s, -1) });
      return { lines, arrows, label: L };
    }
    case "horizontal_distance":
    case "vertical_distance": {
      if (x.kind !== "point" || y?.kind !== "point") return null;
      const a = x.at;
      const b = y.at;
      const horizontal = d.type === "horizontal_distance";
      const L = label ?? (horizontal ? [(a[0] + b[0]) / 2, Math.max(a[1], b[1]) + g] : [Math.max(a[0], b[0]) + g, (a[1] + b[1]) / 2]);
      const a2: P2 = horizontal ? [a[0], L[1]] : [L[0], a[1]];
      const b2: P2 = horizontal ? [b[0], L[1]] : [L[0], b[1]];
      const r = unit(sub(b2, a2));
      return { lines: [[a, a2], [b, b2], [a2, b2]], arrows: [{ tip: a2, direction: mul(r, -1) }, { tip: b2, direction: r }], label: L };
    }
    case "distance": {
      if (!y) return null;
      let a: P2;
      let b: P2;
      if (x.kind === "point" && y.kind === "point") [a, b] = [x.at, y.at];
      else if (x.kind === "point" && y.kind === "line") [a, b] = [x.at, foot(x.at, y.a, y.b)];
      else if (x.kind === "line" && y.kind === "point") [a, b] = [y.at, foot(y.at, x.a, x.b)];
      else if (x.kind === "line" && y.kind === "line") [a, b] = [y.a, foot(y.a, x.a, x.b)];
      else if (x.kind === "point" && y.kind === "circle") [a, b] = [x.at, add(y.c, mul(unit(sub(x.at, y.c)), y.r))];
      else if (x.kind === "circle" && y.kind === "point") [a, b] = [y.at, add(x.c, mul(unit(sub(y.at, x.c)), x.r))];
      else return null;
      return linearForm(a, b, label, g);
    }
    case "major_radius":
    case "minor_radius": {
      if (!entity) return null;
      const c = pt(entity.center);
      const m = pt(entity.major);
      if (d.type === "major_radius") return linearForm(c, m, label, g);
      return linearForm(c, add(c, mul(left(unit(sub(m, c))), num(entity.minorRadius))), label, g);
    }
    case "width": {
      if (!entity || (entity.type !== "slot" && entity.type !== "arc_slot")) return null;
      const s = pt(entity.start);
      const w = num(entity.width);
      const t = entity.type === "slot" ? left(unit(sub(pt(entity.end), s))) : unit(sub(s, pt(entity.center)));
      return linearForm(sub(s, mul(t, w / 2)), add(s, mul(t, w / 2)), label, g);
    }
    case "angle": {
      if (x.kind !== "line" || y?.kind !== "line") return null;
      const d1 = sub(x.b, x.a);
      const d2 = sub(y.b, y.a);
      const cr = d1[0] * d2[1] - d1[1] * d2[0];
      let vertex: P2;
      if (Math.abs(cr) < 1e-12) vertex = mid(x.a, y.a);
      else {
        const t = ((y.a[0] - x.a[0]) * d2[1] - (y.a[1] - x.a[1]) * d2[0]) / cr;
        vertex = add(x.a, mul(d1, t));
      }
      const L = label ?? add(vertex, mul(unit(add(unit(d1), unit(d2))), 2 * g));
      const R = dist(L, vertex);
      const theta = Math.atan2(L[1] - vertex[1], L[0] - vertex[0]);
      let below = -Infinity;
      let above = Infinity;
      for (const v of [d1, mul(d1, -1), d2, mul(d2, -1)]) {
        let delta = Math.atan2(v[1], v[0]) - theta;
        while (delta > Math.PI) delta -= 2 * Math.PI;
        while (delta <= -Math.PI) delta += 2 * Math.PI;
        if (delta < 0 && delta > below) below = delta;
        if (delta > 0 && delta < above) above = delta;
      }
      const from = theta + (Number.isFinite(below) ? below : -0.3);
      const to = theta + (Number.isFinite(above) ? above : 0.3);
      const arc = Array.from({ length: 25 }, (_, i) => {
        const a = from + ((to - from) * i) / 24;
        return [vertex[0] + R * Math.cos(a), vertex[1] + R * Math.sin(a)] as P2;
      });
      return { lines: [arc], arrows: [], label: L };
    }
    default:
      return null;
  }
}

const compact = (v: number) => String(round3(v));

/** The label text of a dimension: "(<measured>)" when driven, "<expression> = <measured>", else the value. */
export function dimensionLabelText(d: SketchItem, measured: number | null): { prefix: "Ø" | "R" | ""; text: string } {
  const prefix = d.type === "diameter" ? "Ø" : d.type === "radius" ? "R" : "";
  const deg = d.type === "angle" ? "°" : "";
  const m = measured === null ? "?" : `${compact(measured)}${deg}`;
  if (d.reference === true) return { prefix, text: `(${m})` };
  if (typeof d.value === "string" && !isPlainNumber(d.value)) return { prefix, text: `${d.value} = ${m}` };
  const v = typeof d.value === "number" ? compact(d.value) : formatValue(d.value ?? null);
  return { prefix, text: `${v}${deg}` };
}

// ---- relation glyphs

const kSingleGlyph = new Set(["coincident", "concentric", "midpoint", "point_on_line", "point_on_circle"]);

/** Where a relation's glyph sits for one of its references. */
export function glyphAnchor(ref: string, entities: readonly SketchEntity[]): P2 | null {
  const id = entityOfRef(ref);
  const e = entities.find((x) => x.id === id);
  if (ref === "origin") return [0, 0];
  if (!e) return null;
  if (ref !== id) {
    const r = resolveRef(ref, entities);
    return r?.kind === "point" ? r.at : null;
  }
  switch (e.type) {
    case "line":
    case "slot":
      return mid(pt(e.start), pt(e.end));
    case "arc": {
      const poly = arcPolyline({ center: pt(e.center), start: pt(e.start), end: pt(e.end) }, 96);
      return poly[Math.floor(poly.length / 2)] ?? null;
    }
    case "circle": {
      const r = num(e.radius) * Math.SQRT1_2;
      const c = pt(e.center);
      return [c[0] + r, c[1] - r];
    }
    case "text":
    case "point":
      return pt(e.at);
    case "ellipse":
    case "elliptical_arc":
      return mid(pt(e.center), pt(e.major));
    case "spline": {
      const points = Array.isArray(e.points) ? e.points : [];
      return points.length ? pt(points[Math.floor(points.length / 2)]) : null;
    }
    case "arc_slot":
      return pt(e.start);
    case "conic":
      return mid(pt(e.start), pt(e.end));
    default:
      return null;
  }
}

const isPointRef = (ref: string, entities: readonly SketchEntity[]) =>
  ref === "origin" || ref.includes(".") || entities.find((e) => e.id === ref)?.type === "point";

/** The glyph buttons of the relations, placed 9 px right and below their anchors and moved apart. */
export function relationGlyphs(constraints: readonly SketchItem[], entities: readonly SketchEntity[], selection: readonly string[], view: Pick<OverlayView, "project">): Glyph[] {
  const out: Glyph[] = [];
  for (const c of constraints) {
    if (c.type === "coincident" && c.refs.every((r) => isPointRef(r, entities))) continue;
    const refs = kSingleGlyph.has(c.type) ? c.refs.slice(0, 1) : c.refs;
    for (const ref of refs) {
      const anchor = glyphAnchor(ref, entities);
      const screen = anchor ? view.project(anchor) : null;
      if (!screen) continue;
      const at: Px = [screen[0] + 9, screen[1] + 9];
      while (out.some((g) => Math.abs(g.at[0] - at[0]) < 15 && Math.abs(g.at[1] - at[1]) < 15)) at[0] += 16;
      out.push({
        constraintId: c.id,
        type: c.type,
        text: kRelationInfo[c.type]?.glyph ?? "?",
        at,
        selected: selection.includes(`k:${c.id}`),
        tooltip: `${c.type.replace(/_/g, " ")} (${c.id}) — click to select, Delete to remove`,
      });
    }
  }
  return out;
}

// ---- the whole display list

let regionCache: { entities: unknown; outlines: unknown; loops: P2[][] } | null = null;

/** Closed region polygons, memoised on the entity list and the outlines. */
export function regionPolygons(entities: SketchEntity[], outlines: TextOutlines): P2[][] {
  if (regionCache && regionCache.entities === entities && regionCache.outlines === outlines) return regionCache.loops;
  let loops: P2[][] = [];
  try {
    loops = sketchRegions(entities, outlines).loops.map(loopPolygon);
  } catch {
    loops = [];
  }
  regionCache = { entities, outlines, loops };
  return loops;
}

/** Entities named by a redundant or conflicting relation or dimension. */
function overEntities(content: Content, report: EditorState["report"]): Set<string> {
  const out = new Set<string>();
  if (!report) return out;
  const named = new Set([...report.redundant, ...report.conflicting]);
  for (const item of [...content.constraints, ...content.dimensions]) {
    if (named.has(item.id)) for (const r of item.refs) out.add(entityOfRef(r));
  }
  return out;
}

export function buildOverlay(input: OverlayInput, view: OverlayView): { items: OverlayItem[]; glyphs: Glyph[]; labels: DimensionLabel[] } {
  const { state } = input;
  const colours = kOverlayColours[view.theme];
  const items: OverlayItem[] = [];
  const { entities } = state.content;
  const px = view.pixelSize;

  // 1. grid, axes and origin
  if (view.visible) {
    const { min, max } = view.visible;
    const s = view.gridStep;
    for (let axis = 0; axis < 2; axis++) {
      for (let k = Math.ceil(min[axis]! / s); k <= Math.floor(max[axis]! / s); k++) {
        const at = k * s;
        const a: P2 = axis === 0 ? [at, min[1]] : [min[0], at];
        const b: P2 = axis === 0 ? [at, max[1]] : [max[0], at];
        for (const points of projectLine([a, b], view)) items.push({ kind: "polyline", points, color: view.subtle, width: 1, opacity: k % 5 === 0 ? 0.22 : 0.1 });
      }
    }
    for (const points of projectLine([[min[0], 0], [max[0], 0]], view)) items.push({ kind: "polyline", points, color: kAxisColours.u, width: 1, opacity: 0.55 });
    for (const points of projectLine([[0, min[1]], [0, max[1]]], view)) items.push({ kind: "polyline", points, color: kAxisColours.v, width: 1, opacity: 0.55 });
  }
  const origin = view.project([0, 0]);
  if (origin) items.push({ kind: "circle", at: origin, r: 3.5, stroke: colours.defined, width: 1.2 });

  // 2. regions
  const fills = regionPolygons(entities, state.outlines).map((l) => l.map((p) => view.project(p)));
  if (fills.length) items.push({ kind: "fill", loops: fills.filter((l): l is Px[] => l.every((p) => p !== null)), color: colours.region });

  // 3. entities, 4. key points, 5. spline handles
  const selected = new Set(state.selection);
  const picked = new Set(state.tool.picks);
  const over = overEntities(state.content, state.report);
  const under = new Set(state.report?.underConstrained ?? []);
  const hovered = state.hover ? (state.hover.kind === "point" ? state.hover.ref : state.hover.id) : null;
  const colourOf = (e: SketchEntity) =>
    selected.has(e.id) || picked.has(e.id) ? colours.select : over.has(e.id) ? colours.over : !state.report || under.has(e.id) ? colours.under : colours.defined;
  for (const e of entities) {
    if (e.type === "point") continue;
    const color = colourOf(e);
    const width = hovered === e.id ? 3 : e.construction === true ? 1.2 : 1.8;
    for (const line of entityPolylines(e, state.outlines)) {
      for (const points of projectLine(line, view)) items.push({ kind: "polyline", points, color, width, ...(e.construction === true ? { dash: "6 4" } : {}) });
    }
  }
  for (const e of entities) {
    const color = colourOf(e);
    for (const k of keyPoints(e)) {
      const at = view.project(k.at);
      if (!at) continue;
      const hot = hovered === k.ref || selected.has(k.ref);
      const c = selected.has(k.ref) || picked.has(k.ref) ? colours.select : color;
      if (k.center) {
        const w = hot ? 2 : 1.2;
        items.push({ kind: "polyline", points: [[at[0] - 4, at[1]], [at[0] + 4, at[1]]], color: c, width: w });
        items.push({ kind: "polyline", points: [[at[0], at[1] - 4], [at[0], at[1] + 4]], color: c, width: w });
      } else items.push({ kind: "circle", at, r: hot ? 4.5 : 3, fill: c });
    }
    if (e.type === "spline") {
      const points = (Array.isArray(e.points) ? e.points : []).map(pt);
      const s = e as unknown as SplineEntity;
      if (e.kind === "control") {
        const active = selected.has(e.id) || hovered === e.id || state.selection.some((r) => entityOfRef(r) === e.id && r !== e.id);
        if (active) {
          const poly = e.closed === true ? [...points, points[0]!] : points;
          for (const line of projectLine(poly, view)) items.push({ kind: "polyline", points: line, color: view.subtle, width: 1, dash: "3 3" });
        }
      } else {
        for (const [end, handle] of [[points[0], s.startTangent], [points[points.length - 1], s.endTangent]] as const) {
          if (!end || !Array.isArray(handle)) continue;
          const tip = add(end, pt(handle));
          const a = view.project(end);
          const b = view.project(tip);
          if (!a || !b) continue;
          items.push({ kind: "polyline", points: [a, b], color: colours.under, width: 1 });
          items.push({ kind: "polygon", points: [[b[0] - 3.5, b[1] - 3.5], [b[0] + 3.5, b[1] - 3.5], [b[0] + 3.5, b[1] + 3.5], [b[0] - 3.5, b[1] + 3.5]], stroke: colours.under, width: 1 });
        }
      }
    }
  }

  // 6. tool preview
  for (const ghost of input.preview) {
    const dash = ghost.construction === true || state.construction ? "6 4" : "4 3";
    for (const line of entityPolylines(ghost, state.outlines)) {
      for (const points of projectLine(line, view)) items.push({ kind: "polyline", points, color: view.accent, width: 1.5, dash });
    }
  }
  if (state.tool.tool === "spline" || state.tool.tool === "splineControl") {
    for (const c of state.tool.clicks) {
      const at = view.project(c.at);
      if (at) items.push({ kind: "circle", at, r: 2.5, fill: view.accent });
    }
  }

  // 7. trim path
  if (state.trimPath) for (const points of projectLine(state.trimPath, view)) items.push({ kind: "polyline", points, color: colours.over, width: 1.5, dash: "2 3" });

  // 8. dimensions, 11. their labels
  const labels: DimensionLabel[] = [];
  const g = 28 * px;
  for (const d of state.content.dimensions) {
    const shape = dimensionShape(d, entities, g);
    if (!shape) continue;
    const isSelected = selected.has(`d:${d.id}`);
    const color = isSelected ? colours.select : d.reference === true ? view.subtle : colours.under;
    for (const line of shape.lines) for (const points of projectLine(line, view)) items.push({ kind: "polyline", points, color, width: 1 });
    for (const arrow of shape.arrows) {
      const tip = view.project(arrow.tip);
      const back = view.project(sub(arrow.tip, arrow.direction));
      if (!tip || !back) continue;
      const dir = unit([tip[0] - back[0], tip[1] - back[1]]);
      const n = left(dir);
      const base: P2 = [tip[0] - dir[0] * 9, tip[1] - dir[1] * 9];
      items.push({ kind: "polygon", points: [tip, [base[0] + n[0] * 3.2, base[1] + n[1] * 3.2], [base[0] - n[0] * 3.2, base[1] - n[1] * 3.2]], fill: color });
    }
    const at = view.project(shape.label);
    if (at && state.editingDim !== d.id) {
      const text = dimensionLabelText(d, measureDimension(d, entities));
      labels.push({ dimensionId: d.id, text: text.text, prefix: text.prefix, at, selected: isSelected, driven: d.reference === true });
    }
  }

  // 9. snap marker
  const snap = state.snapped;
  const drawing = !["select", "dimension", "trim", "extend", "split", "offset", "fillet", "chamfer", "project"].includes(state.tool.tool);
  if (snap && drawing) items.push(...snapMarker(snap, view, colours.select));

  // 10. relation glyphs
  const glyphs = relationGlyphs(state.content.constraints, entities, state.selection, view);
  return { items, glyphs, labels };
}

function snapMarker(snap: Snapped, view: OverlayView, color: string): OverlayItem[] {
  const at = view.project(snap.at);
  if (!at) return [];
  const out: OverlayItem[] = [];
  const [x, y] = at;
  if (snap.kind === "point" || snap.kind === "center" || snap.kind === "origin") out.push({ kind: "circle", at, r: 7, stroke: color, width: 1.5 });
  else if (snap.kind === "midpoint") out.push({ kind: "polygon", points: [[x, y - 7], [x + 6, y + 4], [x - 6, y + 4]], stroke: color, width: 1.5 });
  else if (snap.kind === "curve") {
    out.push({ kind: "polyline", points: [[x - 5, y - 5], [x + 5, y + 5]], color, width: 1.5 });
    out.push({ kind: "polyline", points: [[x - 5, y + 5], [x + 5, y - 5]], color, width: 1.5 });
  } else if (snap.kind === "grid") out.push({ kind: "polygon", points: [[x - 3, y - 3], [x + 3, y - 3], [x + 3, y + 3], [x - 3, y + 3]], stroke: color, width: 1.5 });
  if (snap.hv) out.push({ kind: "text", at: [x + 12, y + 12], text: snap.hv === "h" ? "H" : "V", color });
  out.push({ kind: "circle", at, r: 1.8, fill: color });
  return out;
}
